#pragma once

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

// Writes "painted" and the process's peak resident memory in KiB once
// `window` has had its first paint and the event loop has finished that
// frame, then ends the process at once. (A parent's figure for its child
// would count the parent's own peak from before the child's exec.) Header
// only, so the bare window links nothing but Qt.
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
          std::printf("painted %ld\n", peakKiB());
          std::fflush(stdout);
          std::_Exit(0);
        });
      }
    }
    return false;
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
