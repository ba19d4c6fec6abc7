#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>

namespace host {

// Decoded pictures by their stored bytes, so each distinct picture is decoded
// once however many rows hold it (a catalogue shows the same few pictures on
// every row). Only pictures about to be drawn are decoded; the cache keeps at
// most a few dozen.
class PictureCache {
 public:
  // The picture `bytes` hold (a null image when they hold none); valid until
  // the next call.
  const QImage& image(const QByteArray& bytes);
  void clear() { m_images.clear(); }

 private:
  QHash<QByteArray, QImage> m_images;
};

}  // namespace host
