// Raised and sunken frames: two rings of one-pixel lines, light at the top
// and left, dark at the bottom and right, the corners the dark edge's.
#include "host/forms/frame_painting.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "host/forms/layout.h"

namespace {

constexpr QRgb kWhite = 0xffffffff, kBlack = 0xff000000, kShadow = 0xff808080, kPage = 0xffc0c0c0,
               kGround = 0xff00ff00;

// A 6 x 5 frame at (1, 1) on green, its painter scaled by `scale` and moved by `shift`.
QImage framed(host::Frame style, int scale, QPointF shift) {
  QImage image(8 * scale, 7 * scale, QImage::Format_RGB32);
  image.fill(kGround);
  QPainter painter(&image);
  painter.translate(shift);
  painter.scale(scale, scale);
  host::paintFrame(painter, QRect(1, 1, 6, 5), int(style), Qt::black);
  return image;
}

TEST(FramePainting, RingsAreOnePixelLinesWithTheDarkEdgeOnTheCorners) {
  const struct {
    host::Frame style;
    QPoint at;
    QRgb colour;
  } cases[] = {
      {host::Frame::Raised, {1, 1}, kWhite},  {host::Frame::Raised, {6, 1}, kBlack},
      {host::Frame::Raised, {1, 5}, kBlack},  {host::Frame::Raised, {6, 5}, kBlack},
      {host::Frame::Raised, {3, 1}, kWhite},  {host::Frame::Raised, {2, 2}, kWhite},
      {host::Frame::Raised, {5, 3}, kShadow}, {host::Frame::Raised, {3, 4}, kShadow},
      {host::Frame::Raised, {3, 3}, kGround}, {host::Frame::Raised, {0, 3}, kGround},
      {host::Frame::Sunken, {1, 1}, kShadow}, {host::Frame::Sunken, {6, 1}, kWhite},
      {host::Frame::Sunken, {2, 2}, kBlack},  {host::Frame::Sunken, {5, 4}, kPage},
      {host::Frame::Sunken, {3, 3}, kGround}, {host::Frame::Sunken, {0, 0}, kGround},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.style) << " at " << c.at.x() << "," << c.at.y());
    EXPECT_EQ(framed(c.style, 1, {}).pixel(c.at), c.colour);
    // Moved by whole pixels it is the same frame, moved.
    EXPECT_EQ(framed(c.style, 1, {1, 0}).pixel(c.at + QPoint(1, 0)), c.colour);
  }
}

TEST(FramePainting, AScaledPainterWidensTheLines) {
  const QImage twice = framed(host::Frame::Raised, 2, {});
  for (const QPoint at : {QPoint(2, 2), QPoint(3, 3), QPoint(6, 2), QPoint(2, 7)})
    EXPECT_EQ(twice.pixel(at), kWhite) << at.x() << "," << at.y();
  EXPECT_EQ(twice.pixel(0, 0), kGround) << "outside the frame";
}

}  // namespace
