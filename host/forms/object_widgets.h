#pragma once

#include <QLabel>
#include <QPixmap>
#include <QWidget>
#include <optional>

#include "host/forms/widget_pixels.h"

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

// A text object: a plain label whose repaints with a text it showed before,
// over the same pixels, copy the pixels it drew then. The builder sets its
// alignment and the like once; any change of font, palette, style, state or
// activation draws afresh.
class TextWidget : public QLabel {
  Q_OBJECT
 public:
  TextWidget(const QString& text, QWidget* parent) : QLabel(text, parent) {}

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  WidgetPixels m_pixels;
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
