#pragma once

#include <QLabel>
#include <QPointer>
#include <QTimer>

namespace host {

// The status line: a strip of its own for a few seconds, just below the
// window it reports for (above it when the screen has no room below), so it
// covers none of the window's objects and the client area keeps its size.
class StatusStrip : public QLabel {
  Q_OBJECT
 public:
  explicit StatusStrip(QWidget* window);
  void showMessage(const QString& text);

 private:
  QPointer<QWidget> m_window;
  QTimer m_timer;
};

}  // namespace host
