#include "host/forms/after_first_frame.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

namespace host {

namespace {

// Watches the paint events of every widget, since a frame's first paint may
// go to any of the window's widgets; gone with the window.
class FirstFrameWatch : public QObject {
 public:
  FirstFrameWatch(QWidget* window, std::function<void()> work)
      : QObject(window), m_window(window), m_work(std::move(work)) {
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || !watched->isWidgetType() ||
        static_cast<QWidget*>(watched)->window() != m_window)
      return false;
    qApp->removeEventFilter(this);
    // After the event loop has finished the frame's painting and flushed it.
    QTimer::singleShot(0, m_window, [work = std::move(m_work)] { work(); });
    deleteLater();
    return false;
  }

 private:
  QWidget* m_window;
  std::function<void()> m_work;
};

}  // namespace

void afterFirstFrame(QWidget* window, std::function<void()> work) {
  new FirstFrameWatch(window, std::move(work));
}

}  // namespace host
