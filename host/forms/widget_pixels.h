#pragma once

#include <QHash>
#include <QImage>
#include <QSize>
#include <QString>
#include <functional>

class QPaintEvent;
class QWidget;

namespace host {

// A widget's painted pixels kept by what it shows, so a repaint that would
// draw the same thing over the same pixels copies what it drew last time
// instead of laying out and blending text again. Kept only where the widget
// paints whole into a one-to-one image (the window's backing store); the
// pixels under it are compared first, so a changed ground paints afresh. The
// owner clears it when anything else it draws by changes (font, palette,
// style, enabled, active).
class WidgetPixels {
 public:
  // Paints `widget` for `event`: the kept pixels when it shows `shows` over
  // the same pixels as when they were kept, else by `paint`, keeping them.
  void paint(QWidget& widget, const QPaintEvent& event, const QString& shows,
             const std::function<void()>& paint);
  void clear() { m_kept.clear(); }

 private:
  struct Kept {
    QSize size;
    int format = 0;
    QImage under, drawn;
  };
  QHash<QString, Kept> m_kept;  // a few texts a widget takes turns showing
};

}  // namespace host
