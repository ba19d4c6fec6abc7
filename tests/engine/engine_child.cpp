// A second process on a working directory, for the engine's tests:
//   engine_child DIR hold          appends a row to PROJLIST.DB and OBJTBL.DB in
//                                  one transaction, says "ready", and waits to be killed
//   engine_child DIR append N TAG  appends N PROJLIST.DB rows TAG0.. one transaction each
//   engine_child DIR lock TABLE    holds TABLE's exclusive lock, says "ready", and
//                                  waits to be killed
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <cstdio>

#include "host/tables/cursor.h"

namespace {

int fail(const host::Status& status) {
  std::fprintf(stderr, "%s\n", qPrintable(status.message()));
  return 1;
}

host::Status appendProject(host::TableCursor& list, const QString& name) {
  list.edit();
  list.end();
  list.insertAfterRecord();
  list.setField(QStringLiteral("Project"), name);
  return list.endEdit();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 3) return 2;
  QDir::setCurrent(args[1]);
  if (args[2] == QLatin1String("lock") && args.size() == 4) {
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(args[3]).constData(), &db) != SQLITE_OK ||
        sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
      return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) QThread::sleep(1);
  }
  host::TableCursor list;
  host::TableCursor objects;
  if (auto opened = list.open(QStringLiteral("PROJLIST.DB")); !opened) return fail(opened);
  if (auto opened = objects.open(QStringLiteral("OBJTBL.DB")); !opened) return fail(opened);

  if (args[2] == QLatin1String("hold")) {
    host::Transaction transaction;
    if (!transaction.status()) return fail(transaction.status());
    if (auto posted = appendProject(list, QStringLiteral("Partial")); !posted) return fail(posted);
    objects.edit();
    objects.insertAfterRecord();
    objects.setField(QStringLiteral("Project"), QStringLiteral("Partial"));
    if (auto posted = objects.endEdit(); !posted) return fail(posted);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) QThread::sleep(1);
  }
  if (args[2] == QLatin1String("append") && args.size() == 5) {
    const int count = args[3].toInt();
    for (int i = 0; i < count; ++i) {
      host::Transaction transaction;
      if (!transaction.status()) return fail(transaction.status());
      if (auto posted = appendProject(list, args[4] + QString::number(i)); !posted)
        return fail(posted);
      if (auto committed = transaction.commit(); !committed) return fail(committed);
    }
    return 0;
  }
  return 2;
}
