#pragma once

#include <QLabel>
#include <QPointer>
#include <QTimer>

namespace host {

// The status line: a strip of its own for a few seconds, just below the
// window it reports for (above it when the screen has no room below), so it
// covers none of the window's objects and the client area keeps its size.
// It follows the window as the window manager places and moves it; a
// message given before the window is shown waits for it. Screen readers
// read the message as the strip's name and hear each new one announced.
class StatusStrip : public QLabel {
  Q_OBJECT
 public:
  explicit StatusStrip(QWidget* window);
  void showMessage(const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();
  void appear();

  QPointer<QWidget> m_window;
  QTimer m_timer;
  bool m_waiting = false;  // a message waits for the window to be shown
};

}  // namespace host
