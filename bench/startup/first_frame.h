#pragma once

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

// Writes "painted" and the process's peak resident memory in KiB once a
// window (`window`, or with nullptr the first that paints) has had its first
// paint and the event loop has finished and flushed that frame, then ends
// the process at once. The line goes out in an event posted from the paint,
// which the loop delivers before its timers: work a program puts off until
// after its first frame does not count. (A parent's figure for its child
// would count the parent's own peak from before the child's exec.) Header
// only, so the bare window links nothing but Qt.
class FirstFrame : public QObject {
 public:
  explicit FirstFrame(QWidget* window, QObject* parent = nullptr)
      : QObject(parent), m_window(window) {
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!m_seen && event->type() == QEvent::Paint && watched->isWidgetType()) {
      auto* widget = static_cast<QWidget*>(watched);
      if (!m_window || widget->window() == m_window) {
        m_seen = true;
        QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::HighEventPriority);
      }
    }
    return false;
  }

  bool event(QEvent* event) override {
    if (event->type() != QEvent::User) return QObject::event(event);
    std::printf("painted %ld\n", peakKiB());
    std::fflush(stdout);
    std::_Exit(0);
  }

 private:
  static long peakKiB() {
    long kib = -1;
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
      char line[256];
      while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %ld", &kib) == 1) break;
      std::fclose(status);
    }
    return kib;
  }

  QWidget* m_window;
  bool m_seen = false;
};
