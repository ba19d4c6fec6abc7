#include "host/forms/frame_painting.h"

#include <QPainter>
#include <cmath>

#include "host/forms/layout.h"

namespace host {
namespace {

// Light on the top and left edges, dark on the bottom and right, from the
// outside in.
void bevel(QPainter& painter, const QRect& rect, const QColor& outerLight, const QColor& outerDark,
           const QColor& innerLight, const QColor& innerDark) {
  // One to one on whole pixels a line is a rectangle one pixel wide, which
  // fills far faster than a line is stroked and sets the same pixels.
  const QTransform transform = painter.deviceTransform();
  const bool onPixels = transform.type() <= QTransform::TxTranslate &&
                        transform.dx() == std::floor(transform.dx()) &&
                        transform.dy() == std::floor(transform.dy());
  auto line = [&painter, onPixels](const QPoint& from, const QPoint& to, const QColor& colour) {
    if (onPixels) return painter.fillRect(QRect(from, to), colour);
    painter.setPen(colour);
    painter.drawLine(from, to);
  };
  auto ring = [&line](const QRect& r, const QColor& light, const QColor& dark) {
    line(r.topLeft(), r.topRight(), light);
    line(r.topLeft(), r.bottomLeft(), light);
    line(r.bottomLeft(), r.bottomRight(), dark);
    line(r.topRight(), r.bottomRight(), dark);
  };
  ring(rect, outerLight, outerDark);
  ring(rect.adjusted(1, 1, -1, -1), innerLight, innerDark);
}

}  // namespace

void paintFrame(QPainter& painter, const QRect& rect, int style, const QColor& ink) {
  if (rect.width() < 2 || rect.height() < 2) return;
  const QColor white(Qt::white), black(Qt::black),
      shadow(kShadowGrey.r, kShadowGrey.g, kShadowGrey.b);
  switch (Frame(style)) {
    case Frame::Line:
      painter.setPen(ink);
      painter.setBrush(Qt::NoBrush);
      painter.drawRect(rect.adjusted(0, 0, -1, -1));
      break;
    case Frame::Raised:
      bevel(painter, rect, white, black, white, shadow);
      break;
    case Frame::Sunken:
      bevel(painter, rect, shadow, white, black, QColor(kPageGrey.r, kPageGrey.g, kPageGrey.b));
      break;
    case Frame::None:
      break;
  }
}

}  // namespace host
