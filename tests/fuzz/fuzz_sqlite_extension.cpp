// A table read through the SQLite extension as a client would: listed by
// paradox_tables, made a virtual table, scanned whole, searched by each of
// its first columns (through its primary and secondary indexes where they
// cover them) and changed (an update and a delete). The input packs the
// table's files, each as a 4-byte little-endian size and its bytes (the last
// taking what is left): FUZZ.DB, FUZZ.PX, the two characters that name a
// secondary index ("02", "G0"), its .X file and its .Y file. Errors are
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

// The next packed file of the input.
QByteArray nextPart(const uint8_t*& data, size_t& size) {
  size_t length = size;
  if (size >= 4) {
    length = size_t(data[0]) | size_t(data[1]) << 8 | size_t(data[2]) << 16 | size_t(data[3]) << 24;
    data += 4;
    size -= 4;
    if (length > size) length = size;
  } else {
    length = 0;
  }
  QByteArray part(reinterpret_cast<const char*>(data), qsizetype(length));
  data += length;
  size -= length;
  return part;
}

// A secondary index's name as the engine looks for them: two hex digits, or
// G and one; anything else names none.
QString indexSuffix(const QByteArray& bytes) {
  const auto hex = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
  };
  if (bytes.size() != 2 || !hex(bytes[1]) || !(hex(bytes[0]) || bytes[0] == 'G')) return {};
  return QString::fromLatin1(bytes).toUpper();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = [] {
    return sqlite3_auto_extension(reinterpret_cast<void (*)()>(sqlite3_vardecksqlite_init)) ==
           SQLITE_OK;
  }();
  if (!registered) return 0;
  static QTemporaryDir dir;
  QDir folder(dir.path());
  for (const QString& old : folder.entryList(QDir::Files)) folder.remove(old);
  const QByteArray table = nextPart(data, size);
  const QByteArray primary = nextPart(data, size);
  const QString suffix = indexSuffix(nextPart(data, size));
  const QByteArray records = nextPart(data, size);
  const QByteArray tree = nextPart(data, size);
  const QString path = folder.filePath(QStringLiteral("FUZZ.DB"));
  if (!writeFile(path, table)) return 0;
  if (!primary.isEmpty() && !writeFile(folder.filePath(QStringLiteral("FUZZ.PX")), primary))
    return 0;
  if (!suffix.isEmpty() &&
      (!writeFile(folder.filePath(QStringLiteral("FUZZ.X") + suffix), records) ||
       !writeFile(folder.filePath(QStringLiteral("FUZZ.Y") + suffix), tree)))
    return 0;
  sqlite3* db = nullptr;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) {
    sqlite3_close(db);
    return 0;
  }
  const QString quoted = QLatin1Char('\'') + path + QLatin1Char('\'');
  run(db, QStringLiteral("SELECT * FROM paradox_tables('%1')").arg(dir.path()));
  run(db, QStringLiteral("CREATE VIRTUAL TABLE t USING paradox(%1)").arg(quoted));
  run(db, QStringLiteral("SELECT * FROM t"));
  run(db, QStringLiteral("SELECT * FROM t WHERE rowid IN (SELECT rowid FROM t LIMIT 1)"));
  // The first column is the key's first field in a keyed table; the next
  // ones are what a secondary index may cover. Each is searched for a value
  // a row holds, and a constant of each type.
  sqlite3_stmt* columns = nullptr;
  QStringList names;
  if (sqlite3_prepare_v2(db, "SELECT * FROM t LIMIT 1", -1, &columns, nullptr) == SQLITE_OK &&
      sqlite3_step(columns) == SQLITE_ROW) {
    for (int i = 0; i < sqlite3_column_count(columns) && i < 4; ++i)
      names << QString::fromUtf8(sqlite3_column_name(columns, i)).replace('"', "\"\"");
  }
  sqlite3_finalize(columns);
  for (const QString& column : names) {
    const QString held = QStringLiteral("(SELECT \"%1\" FROM t LIMIT 1 OFFSET 3)").arg(column);
    for (const QString& condition :
         {"= " + held, "> " + held, "<= " + held, "BETWEEN " + held + " AND " + held + " + 2",
          QStringLiteral("= 3"), QStringLiteral("= 'item 0037'"), QStringLiteral(">= 1.5")}) {
      run(db, QStringLiteral("SELECT * FROM t WHERE \"%1\" %2").arg(column, condition));
    }
  }
  run(db, QStringLiteral("UPDATE t SET rowid = rowid WHERE rowid = 1"));
  // A change of an indexed field posts to its secondary index.
  if (names.size() > 1) {
    run(db, QStringLiteral("UPDATE t SET \"%1\" = (SELECT \"%1\" FROM t LIMIT 1 OFFSET 5) "
                           "WHERE rowid = 1")
                .arg(names[1]));
  }
  run(db, QStringLiteral("DELETE FROM t WHERE rowid = 2"));
  sqlite3_close(db);
  return 0;
}
