#include "host/forms/cell_images.h"

#include <QPaintEngine>
#include <QPainter>
#include <cmath>

namespace host {
namespace {

// Some hundreds of list cells; fewer when they are wide.
constexpr qsizetype kKeptBytes = 4 << 20;

bool whole(double value) { return value == std::floor(value); }

}  // namespace

const QImage* oneToOneImage(QPainter& painter) {
  const QPaintEngine* engine = painter.paintEngine();
  if (!engine || engine->type() != QPaintEngine::Raster) return nullptr;
  const QPaintDevice* device = engine->paintDevice();
  if (!device || device->devType() != QInternal::Image) return nullptr;
  const QTransform transform = painter.deviceTransform();
  if (transform.type() > QTransform::TxTranslate || !whole(transform.dx()) ||
      !whole(transform.dy()))
    return nullptr;
  const auto* image = static_cast<const QImage*>(device);
  return image->devicePixelRatio() == 1.0 ? image : nullptr;
}

size_t qHash(const CellImages::Key& key, size_t seed) {
  return qHashMulti(seed, key.text, key.picture, key.column, key.ink, key.ground, key.size.width(),
                    key.size.height(), key.format);
}

void CellImages::clear() {
  m_images.clear();
  m_bytes = 0;
}

void CellImages::draw(QPainter& painter, const QRect& field, const Key* cell,
                      const QRegion& painted, const std::function<void(QPainter&)>& draw) {
  const QImage* target = cell ? oneToOneImage(painter) : nullptr;
  Key key;
  if (target) {
    key = *cell;
    key.size = field.size();
    key.format = int(target->format());
    if (auto found = m_images.constFind(key); found != m_images.constEnd()) {
      painter.drawImage(field.topLeft(), *found);
      return;
    }
  }
  painter.save();
  painter.setClipRect(field);
  draw(painter);
  painter.restore();
  // QRegion::contains() answers whether the field overlaps the region; a
  // field painted only in part holds stale pixels in the rest.
  if (!target || painted.intersected(field) != QRegion(field)) return;
  const QRect pixels = painter.deviceTransform().mapRect(field);
  if (!target->rect().contains(pixels)) return;
  QImage kept = target->copy(pixels);
  if (m_bytes + kept.sizeInBytes() > kKeptBytes) clear();
  m_bytes += kept.sizeInBytes();
  m_images.insert(key, kept);
}

}  // namespace host
