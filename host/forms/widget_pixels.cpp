#include "host/forms/widget_pixels.h"

#include <QPaintEvent>
#include <QPainter>
#include <QWidget>
#include <cstring>

#include "host/forms/cell_images.h"

namespace host {
namespace {

constexpr qsizetype kKeptTexts = 8;

// Whether `target` holds `kept`'s pixels at `at`.
bool holds(const QImage& target, const QRect& at, const QImage& kept) {
  const std::size_t bytes = std::size_t(at.width()) * std::size_t(target.depth() / 8);
  for (int y = 0; y < at.height(); ++y) {
    const uchar* line = target.constScanLine(at.y() + y) + at.x() * (target.depth() / 8);
    if (std::memcmp(line, kept.constScanLine(y), bytes) != 0) return false;
  }
  return true;
}

}  // namespace

void WidgetPixels::paint(QWidget& widget, const QPaintEvent& event, const QString& shows,
                         const std::function<void()>& paint) {
  const QRect area = widget.rect();
  if (event.region().intersected(area) != QRegion(area)) return paint();
  QPainter painter(&widget);
  const QImage* target = oneToOneImage(painter);
  const QRect pixels = painter.deviceTransform().mapRect(area);
  if (!target || target->depth() % 8 != 0 || !target->rect().contains(pixels)) {
    painter.end();
    return paint();
  }
  const auto found = m_kept.constFind(shows);
  if (found != m_kept.constEnd() && found->size == area.size() &&
      found->format == int(target->format()) && holds(*target, pixels, found->under)) {
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(area.topLeft(), found->drawn);
    return;
  }
  QImage under = target->copy(pixels);
  painter.end();
  paint();
  if (m_kept.size() >= kKeptTexts) m_kept.clear();
  m_kept.insert(shows,
                {area.size(), int(target->format()), std::move(under), target->copy(pixels)});
}

}  // namespace host
