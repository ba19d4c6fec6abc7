#include "host/tables/busy_wait.h"

#include <sqlite3.h>

#include <QThread>
#include <atomic>

#include "host/tables/sqlite_statement.h"

namespace host {

namespace {

constexpr int kStepMs = 10;

std::atomic<BusyNotice> g_notice{nullptr};
std::atomic<int> g_timeoutMs{sql::kBusyTimeoutMs};

int busy(void*, int attempts) {
  if (attempts == 0) {
    if (const BusyNotice notice = g_notice.load()) notice();
  }
  if (attempts * kStepMs >= g_timeoutMs.load()) return 0;
  QThread::msleep(kStepMs);
  return 1;
}

}  // namespace

void waitWhileBusy(sqlite3* db) { sqlite3_busy_handler(db, &busy, nullptr); }

void setBusyTimeout(int milliseconds) { g_timeoutMs.store(milliseconds); }

void setBusyNotice(BusyNotice notice) { g_notice.store(notice); }

}  // namespace host
