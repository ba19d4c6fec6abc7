#include <QCursor>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>

#include "host/tables/busy_wait.h"

namespace host {

namespace {

// While the tables wait for another process, the busy cursor; it goes back
// once the waiting call is over and events flow again.
void showBusyCursor() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  // Work on another thread (a sort, an export) leaves the cursor to the window.
  if (QThread::currentThread() != qApp->thread()) return;
  QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  // Runs when the event loop runs again, that is once the wait is over.
  QTimer::singleShot(0, qApp, [] { QGuiApplication::restoreOverrideCursor(); });
}

// Whatever loads the windows' library shows the busy cursor.
[[maybe_unused]] const bool kBusyCursorSet = (setBusyNotice(&showBusyCursor), true);

}  // namespace

}  // namespace host
