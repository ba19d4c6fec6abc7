#include "host/tables/busy_wait.h"

#include <sqlite3.h>

#include <QCursor>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>

#include "host/tables/sqlite_statement.h"

namespace host {

namespace {

constexpr int kStepMs = 10;

void showBusyCursor() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  // Work on another thread (a sort, an export) leaves the cursor to the window.
  if (QThread::currentThread() != qApp->thread()) return;
  QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  // Runs when the event loop runs again, that is once the wait is over.
  QTimer::singleShot(0, qApp, [] { QGuiApplication::restoreOverrideCursor(); });
}

int busy(void*, int attempts) {
  if (attempts == 0) showBusyCursor();
  if (attempts * kStepMs >= sql::kBusyTimeoutMs) return 0;
  QThread::msleep(kStepMs);
  return 1;
}

}  // namespace

void waitWhileBusy(sqlite3* db) { sqlite3_busy_handler(db, &busy, nullptr); }

}  // namespace host
