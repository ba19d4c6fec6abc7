#pragma once

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

// Writes "painted" once `window` has had its first paint and the event loop
// has finished that frame, then ends the process at once. Header only, so
// the bare window links nothing but Qt.
class FirstFrame : public QObject {
 public:
  explicit FirstFrame(QWidget* window) : m_window(window) { qApp->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!m_seen && event->type() == QEvent::Paint) {
      auto* widget = qobject_cast<QWidget*>(watched);
      if (widget && widget->window() == m_window) {
        m_seen = true;
        QTimer::singleShot(0, [] {
          std::fputs("painted\n", stdout);
          std::fflush(stdout);
          std::_Exit(0);
        });
      }
    }
    return false;
  }

 private:
  QWidget* m_window;
  bool m_seen = false;
};
