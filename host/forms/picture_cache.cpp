#include "host/forms/picture_cache.h"

#include <QBuffer>
#include <QImageReader>

namespace host {

namespace {

constexpr qsizetype kCachedPictures = 64;

// The program stores its pictures as PNG, which Qt reads itself: named so,
// and not guessed, they load none of the image plug-ins, where a guess loads
// every one installed to ask whether the bytes are its own.
QImage decoded(const QByteArray& bytes) {
  static const QByteArray png("\x89PNG\r\n\x1a\n", 8);
  if (!bytes.startsWith(png)) return QImage::fromData(bytes);
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "PNG");
  reader.setAutoDetectImageFormat(false);
  return reader.read();
}

}  // namespace

const QImage& PictureCache::image(const QByteArray& bytes) {
  if (auto found = m_images.constFind(bytes); found != m_images.constEnd()) return *found;
  if (m_images.size() >= kCachedPictures) m_images.clear();
  return *m_images.insert(bytes, decoded(bytes));
}

}  // namespace host
