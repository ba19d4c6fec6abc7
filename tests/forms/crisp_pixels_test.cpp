// Pixel-art pictures at any scale factor: whole multiples of their pixels,
// on whole device pixels, centred in their boxes.
#include "host/forms/crisp_pixels.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(CrispPixels, PicturesTakeTheLargestWholeMultipleThatFitsCentredOnWholePixels) {
  const struct {
    double factor;
    int scale;
  } cases[] = {{1, 1}, {1.25, 1}, {1.5, 1}, {2, 2}, {3, 3}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.factor);
    // The up picture of a category box: 29 pixels at (2, 1) in its box at (9, 60).
    const QRectF box(QPointF(11, 61) * row.factor, QSizeF(29, 29) * row.factor);
    const QRect placed = host::crispRect({29, 29}, box, true);
    EXPECT_EQ(placed.size(), QSize(29, 29) * row.scale);
    EXPECT_TRUE(box.adjusted(-0.5, -0.5, 0.5, 0.5).contains(QRectF(placed)));
    EXPECT_LE(std::abs(QRectF(placed).center().x() - box.center().x()), 0.5);
    EXPECT_LE(std::abs(QRectF(placed).center().y() - box.center().y()), 0.5);
  }
}

TEST(CrispPixels, AtScaleOneAPictureStandsPixelForPixelAtItsCorner) {
  EXPECT_EQ(host::crispRect({30, 30}, QRectF(3, 1, 30, 30), true), QRect(3, 1, 30, 30));
  EXPECT_EQ(host::crispRect({28, 16}, QRectF(7, 5, 28, 16), false), QRect(7, 5, 28, 16));
}

TEST(CrispPixels, AListPictureKeepsItsTopLeftCorner) {
  const QRect placed = host::crispRect({28, 16}, QRectF(10.5, 7.5, 42, 24), false);
  EXPECT_EQ(placed, QRect(11, 8, 28, 16));
}

}  // namespace
