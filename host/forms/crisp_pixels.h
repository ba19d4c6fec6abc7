#pragma once

#include <QImage>
#include <QRect>
#include <QRectF>

class QPainter;
class QWidget;

namespace host {

// Where a pixel-art image of `image` pixels goes in a box of device pixels:
// the largest whole multiple of its size that fits (at least once), on whole
// device pixels, centred in the box or at its top-left corner.
QRect crispRect(const QSize& image, const QRectF& deviceBox, bool centred);

// Draws `image` into `box` (logical pixels of `widget`) at a whole multiple
// of its pixels, nearest-neighbour, so that at any scale factor every pixel
// of it is a square of whole screen pixels.
void drawCrisp(QPainter& painter, const QWidget* widget, const QRect& box, const QImage& image,
               bool centred);

}  // namespace host
