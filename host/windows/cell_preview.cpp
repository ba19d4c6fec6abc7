#include "host/windows/cell_preview.h"

#include <QBuffer>
#include <QImageReader>

namespace host {

Result<QVariantList> previewRow(const TableDef& def, Result<QVariantList> row) {
  if (!row) return row;
  QVariantList& values = row.value();
  for (int i = 0; i < values.size() && i < def.fields.size(); ++i) {
    if (def.fields[i].type != FieldType::Memo) continue;
    if (values[i].typeId() != QMetaType::QString) continue;
    const QString text = values[i].toString();
    if (text.size() > kMemoPreviewChars) values[i] = text.left(kMemoPreviewChars) + QChar(0x2026);
  }
  return row;
}

QImage decodeThumbnail(const QByteArray& bytes, int height, qint64 maxPixels) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) return {};
  // JPEG decodes at the smaller size itself; other formats decode whole first.
  const bool decodesSmall = reader.format() == "jpeg" || reader.format() == "jpg";
  if (!decodesSmall && qint64(size.width()) * size.height() > maxPixels) return {};
  if (size.height() > height) {
    // Formats that can decode small (JPEG) do so; the rest scale once read.
    reader.setScaledSize(size.scaled(size.width(), height, Qt::KeepAspectRatio));
  }
  QImage image = reader.read();
  if (!image.isNull() && image.height() > height) {
    image = image.scaledToHeight(height, Qt::SmoothTransformation);
  }
  return image;
}

}  // namespace host
