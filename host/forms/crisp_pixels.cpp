#include "host/forms/crisp_pixels.h"

#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace host {

QRect crispRect(const QSize& image, const QRectF& deviceBox, bool centred) {
  if (image.isEmpty()) return {};
  // A box a hair short of a multiple (1.5 x 30 rounded) still takes it.
  constexpr double kSlack = 0.01;
  const int scale = std::max(1, int(std::floor(std::min(deviceBox.width() / image.width(),
                                                        deviceBox.height() / image.height()) +
                                               kSlack)));
  const QSize size = image * scale;
  const QPointF corner =
      centred ? deviceBox.center() - QPointF(size.width(), size.height()) / 2 : deviceBox.topLeft();
  return QRect(QPoint(int(std::lround(corner.x())), int(std::lround(corner.y()))), size);
}

void drawCrisp(QPainter& painter, const QWidget* widget, const QRect& box, const QImage& image,
               bool centred) {
  if (image.isNull()) return;
  const double ratio = widget->devicePixelRatioF();
  // Device pixels are counted from the window, where the screen's grid is.
  const QPointF origin = widget->mapTo(widget->window(), QPoint(0, 0));
  const QRectF deviceBox((origin + box.topLeft()) * ratio, QSizeF(box.size()) * ratio);
  const QRect target = crispRect(image.size(), deviceBox, centred);
  QImage scaled = image.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
  scaled.setDevicePixelRatio(ratio);
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(QPointF(target.topLeft()) / ratio - origin, scaled);
  painter.restore();
}

}  // namespace host
