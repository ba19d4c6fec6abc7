#include "host/tables/long_query.h"

#include <QThread>
#include <atomic>

namespace host {

namespace {
std::atomic<LongQueryWatch*> g_watch = nullptr;
std::atomic<QThread*> g_thread = nullptr;
}  // namespace

LongQueryWatch* setLongQueryWatch(LongQueryWatch* watch) {
  g_thread = QThread::currentThread();
  return g_watch.exchange(watch);
}

LongQueryWatch* longQueryWatch() {
  return QThread::currentThread() == g_thread.load() ? g_watch.load() : nullptr;
}

}  // namespace host
