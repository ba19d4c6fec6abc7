// A damaged table file of our own (mutated from an SQLite table we wrote):
// open it through a cursor and through the host's table window reader, and
// read what they let us.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

#include "host/tables/cursor.h"
#include "paradox/foreign_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QTemporaryDir dir;
  // Cursors resolve names in the working directory; libFuzzer's own paths
  // may be relative to the one it started in, so it is given back after.
  const QString previous = QDir::currentPath();
  if (!QDir::setCurrent(dir.path())) return 0;
  const QString path = dir.filePath(QStringLiteral("DAMAGED.DB"));
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      QDir::setCurrent(previous);
      return 0;
    }
    file.write(reinterpret_cast<const char*>(data), qint64(size));
  }
  {
    host::TableCursor cursor;
    if (cursor.open(QStringLiteral("DAMAGED.DB"))) {
      for (int i = 0; i < 100 && !cursor.eot(); ++i) {
        for (const auto& field : cursor.definition().fields) (void)cursor.field(field.name);
        if (!cursor.nextRecord()) break;
      }
      (void)cursor.rangeRows(0, 50);
      (void)cursor.close();
    }
  }
  auto table = host::ForeignTable::open(path);
  if (table) {
    const qint64 rows = qMin<qint64>((*table)->rowCount(), 100);
    for (qint64 i = 0; i < rows; ++i) (void)(*table)->row(i);
  }
  QFile::remove(path);
  QDir::setCurrent(previous);
  return 0;
}
