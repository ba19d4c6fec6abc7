#include "host/forms/picture_cache.h"

namespace host {

namespace {

constexpr qsizetype kCachedPictures = 64;

}  // namespace

const QImage& PictureCache::image(const QByteArray& bytes) {
  if (auto found = m_images.constFind(bytes); found != m_images.constEnd()) return *found;
  if (m_images.size() >= kCachedPictures) m_images.clear();
  return *m_images.insert(bytes, QImage::fromData(bytes));
}

}  // namespace host
