#include "host/forms/after_first_frame.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <deque>

namespace host {

namespace {

constexpr auto kWatchName = "firstFrameWatch";

// One per window: the work asked for until its first frame, in the order it
// runs. It watches the paint events of every widget, since a frame's first
// paint may go to any of the window's widgets; gone with the window.
class FirstFrameWatch : public QObject {
 public:
  static FirstFrameWatch& of(QWidget* window) {
    if (auto* watch =
            window->findChild<QObject*>(QLatin1String(kWatchName), Qt::FindDirectChildrenOnly))
      return *static_cast<FirstFrameWatch*>(watch);
    return *new FirstFrameWatch(window);
  }

  // Work asked for later runs first: what the program asks for once its
  // window is shown comes before what the window's form asked for while it
  // was being built (the start-up checks' box).
  void add(std::function<void()> work) { m_work.push_front(std::move(work)); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || !watched->isWidgetType() ||
        static_cast<QWidget*>(watched)->window() != m_window)
      return false;
    qApp->removeEventFilter(this);
    // After the event loop has finished the frame's painting and flushed it,
    // each in a turn of its own, as a box one of them shows lets the next run.
    for (std::function<void()>& work : m_work)
      QTimer::singleShot(0, m_window, [work = std::move(work)] { work(); });
    m_work.clear();
    setObjectName(QString());
    deleteLater();
    return false;
  }

 private:
  explicit FirstFrameWatch(QWidget* window) : QObject(window), m_window(window) {
    setObjectName(QLatin1String(kWatchName));
    qApp->installEventFilter(this);
  }

  QWidget* m_window;
  std::deque<std::function<void()>> m_work;
};

}  // namespace

void afterFirstFrame(QWidget* window, std::function<void()> work) {
  FirstFrameWatch::of(window).add(std::move(work));
}

}  // namespace host
