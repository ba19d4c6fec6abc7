// A .DB file read through the SQLite extension as a client would: listed by
// paradox_tables, made a virtual table, scanned whole, searched by its key
// and changed (a delete and an update of its first row). Errors are
// expected; crashes, hangs and leaks are what the fuzzer looks for.
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

extern "C" int sqlite3_vardecksqlite_init(sqlite3* db, char** error,
                                          const sqlite3_api_routines* api);

namespace {

void run(sqlite3* db, const QString& sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
    return;
  // A bounded number of rows, whatever the header claims.
  for (int rows = 0; rows < 5000 && sqlite3_step(statement) == SQLITE_ROW; ++rows) {
    for (int i = 0; i < sqlite3_column_count(statement); ++i)
      (void)sqlite3_column_value(statement, i);
  }
  sqlite3_finalize(statement);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = [] {
    return sqlite3_auto_extension(reinterpret_cast<void (*)()>(sqlite3_vardecksqlite_init)) ==
           SQLITE_OK;
  }();
  if (!registered) return 0;
  static QTemporaryDir dir;
  const QString path = QDir(dir.path()).filePath(QStringLiteral("FUZZ.DB"));
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    file.write(reinterpret_cast<const char*>(data), qint64(size));
  }
  sqlite3* db = nullptr;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) {
    sqlite3_close(db);
    return 0;
  }
  const QString quoted = QLatin1Char('\'') + path + QLatin1Char('\'');
  run(db, QStringLiteral("SELECT * FROM paradox_tables('%1')").arg(dir.path()));
  run(db, QStringLiteral("CREATE VIRTUAL TABLE t USING paradox(%1)").arg(quoted));
  run(db, QStringLiteral("SELECT * FROM t"));
  // The first column is the key's first field in a keyed table.
  run(db, QStringLiteral("SELECT * FROM t WHERE rowid IN (SELECT rowid FROM t LIMIT 1)"));
  sqlite3_stmt* first = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT * FROM t LIMIT 1", -1, &first, nullptr) == SQLITE_OK &&
      sqlite3_step(first) == SQLITE_ROW) {
    const QString column = QString::fromUtf8(sqlite3_column_name(first, 0)).replace('"', "\"\"");
    for (const char* op : {"=", ">", "<=", ">="}) {
      run(db, QStringLiteral("SELECT * FROM t WHERE \"%1\" %2 (SELECT \"%1\" FROM t LIMIT 1)")
                  .arg(column, QLatin1String(op)));
    }
  }
  sqlite3_finalize(first);
  run(db, QStringLiteral("UPDATE t SET rowid = rowid WHERE rowid = 1"));
  run(db, QStringLiteral("DELETE FROM t WHERE rowid = 2"));
  sqlite3_close(db);
  return 0;
}
