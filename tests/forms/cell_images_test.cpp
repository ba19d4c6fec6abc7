// Cells kept as pixels are only those drawn whole: a repaint of part of a
// cell leaves the rest of its pixels as they were, which must not be kept.
#include "host/forms/cell_images.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPaintEngine>
#include <QPainter>

namespace {

constexpr QRgb kInk = 0xffff0000;
constexpr QRgb kStale = 0xff00ff00;

// Draws `key` into `field` of an image holding stale pixels, the painter
// clipped by the system to `painted`, as a window's repaint is; answers the
// image.
QImage drawn(host::CellImages& cells, const host::CellImages::Key& key, const QRect& field,
             const QRegion& painted) {
  QImage image(100, 40, QImage::Format_RGB32);
  image.fill(kStale);
  image.paintEngine()->setSystemClip(painted);
  QPainter painter(&image);
  cells.draw(painter, field, &key, painted, [&](QPainter& p) { p.fillRect(field, QColor(kInk)); });
  return image;
}

TEST(CellImages, ACellDrawnOnlyInPartIsNotKept) {
  host::CellImages cells;
  host::CellImages::Key key;
  key.text = "cell";
  const QRect field(10, 10, 40, 20);
  // Only its left half is repainted: its right half keeps stale pixels.
  const QImage part = drawn(cells, key, field, QRegion(10, 10, 20, 20));
  ASSERT_EQ(part.pixel(45, 20), kStale);
  // Drawn whole afterwards, it shows its own pixels everywhere.
  const QImage whole = drawn(cells, key, field, QRegion(0, 0, 100, 40));
  EXPECT_EQ(whole.pixel(45, 20), kInk);
  EXPECT_EQ(whole.pixel(15, 20), kInk);
}

TEST(CellImages, ACellDrawnWholeIsKeptAndCopiedBack) {
  host::CellImages cells;
  host::CellImages::Key key;
  key.text = "cell";
  const QRect field(10, 10, 40, 20);
  (void)drawn(cells, key, field, QRegion(0, 0, 100, 40));
  int draws = 0;
  QImage image(100, 40, QImage::Format_RGB32);
  image.fill(kStale);
  QPainter painter(&image);
  cells.draw(painter, field, &key, QRegion(0, 0, 100, 40), [&](QPainter&) { ++draws; });
  painter.end();
  EXPECT_EQ(draws, 0);
  EXPECT_EQ(image.pixel(45, 20), kInk);
}

}  // namespace
