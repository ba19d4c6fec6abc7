#pragma once

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QRegion>
#include <QString>
#include <functional>

class QPainter;

namespace host {

// Table frame cells kept as the pixels they were drawn with, so a repaint of
// cells already seen copies pixels instead of laying out text and blending
// glyphs or pictures again. A cell is kept when it lies on a ground of one
// colour and the painter draws whole pixels one to one into an image (the
// window's backing store): the pixels it left there are copied out. At most
// a few megabytes of cells are kept.
class CellImages {
 public:
  // What a cell shows: its content (a text or a picture's bytes), the column
  // that draws it and the colours it is drawn in.
  struct Key {
    QString text;
    QByteArray picture;
    int column = 0;
    QRgb ink = 0;
    QRgb ground = 0;
    QSize size;
    int format = 0;
    bool operator==(const Key&) const = default;
  };

  // Draws a cell into `field`, clipped to it: its kept pixels when `cell`
  // names one that is kept, else by `draw`, keeping what it drew when `cell`
  // is given and the whole field is among the `painted` pixels.
  void draw(QPainter& painter, const QRect& field, const Key* cell, const QRegion& painted,
            const std::function<void(QPainter&)>& draw);
  void clear();

 private:
  QHash<Key, QImage> m_images;
  qsizetype m_bytes = 0;  // of the kept images' pixels
};

size_t qHash(const CellImages::Key& key, size_t seed = 0);

// The image `painter` draws into, when it draws one pixel of it per logical
// pixel at whole positions (a window's backing store at 96 dpi); else null.
const QImage* oneToOneImage(QPainter& painter);

}  // namespace host
