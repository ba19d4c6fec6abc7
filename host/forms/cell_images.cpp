#include "host/forms/cell_images.h"

#include <QPaintEngine>
#include <QPainter>
#include <cmath>

namespace host {
namespace {

constexpr qsizetype kKeptCells = 384;
constexpr double kMetresPerInch = 0.0254;

bool whole(double value) { return value == std::floor(value); }

// The image the painter draws into, when it draws one pixel of it per
// logical pixel at whole positions; else null.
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

}  // namespace

size_t qHash(const CellImages::Key& key, size_t seed) {
  return qHashMulti(seed, key.text, key.picture, key.column, key.ink, key.ground, key.size.width(),
                    key.size.height(), key.format);
}

bool CellImages::draw(QPainter& painter, const QRect& field, const Key& cell,
                      const std::function<void(QPainter&)>& draw) {
  const QImage* target = oneToOneImage(painter);
  if (!target || field.isEmpty()) return false;
  Key key = cell;
  key.size = field.size();
  key.format = int(target->format());
  auto found = m_images.constFind(key);
  if (found == m_images.constEnd()) {
    QImage image(field.size(), target->format());
    // Point sizes come out in the same pixels as on the painter's device.
    const QPaintDevice* like = painter.device();
    image.setDotsPerMeterX(int(std::lround(like->logicalDpiX() / kMetresPerInch)));
    image.setDotsPerMeterY(int(std::lround(like->logicalDpiY() / kMetresPerInch)));
    image.fill(QColor::fromRgba(key.ground));
    {
      QPainter cell(&image);
      cell.setRenderHints(painter.renderHints());
      cell.setLayoutDirection(painter.layoutDirection());
      cell.translate(-field.topLeft());
      draw(cell);
    }
    if (m_images.size() >= kKeptCells) m_images.clear();
    found = m_images.insert(key, std::move(image));
  }
  painter.drawImage(field.topLeft(), *found);
  return true;
}

}  // namespace host
