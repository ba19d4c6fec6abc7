#pragma once

#include <QPixmap>
#include <QWidget>
#include <optional>

namespace host {

// A rectangle with an optional fill and a frame; transparent without a fill.
class BoxWidget : public QWidget {
  Q_OBJECT
 public:
  BoxWidget(QWidget* parent, std::optional<QColor> fill, int frameStyle, QColor ink);
  void setFrameStyle(int style);
  int frameStyle() const { return m_frameStyle; }

 signals:
  // A screen reader's press action, which acts as a click.
  void pressedByAccessibility();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<QColor> m_fill;
  int m_frameStyle;
  QColor m_ink;
};

// An image drawn pixel for pixel at 96 dpi; at other scales at a whole
// multiple of its pixels, centred in the object.
class PictureWidget : public QWidget {
  Q_OBJECT
 public:
  PictureWidget(QWidget* parent, QPixmap pixmap);
  const QPixmap& pixmap() const { return m_pixmap; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap m_pixmap;
  QImage m_image;
};

}  // namespace host
