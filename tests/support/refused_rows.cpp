#include "tests/support/refused_rows.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Runs `sql` on the table file straight through SQLite, beside the engine.
void runOn(const QString& tableFile, const QString& sql) {
  sqlite3* db = nullptr;
  const QByteArray path = QFile::encodeName(QDir::current().filePath(tableFile));
  ASSERT_EQ(sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_close(db);
}

}  // namespace

void refuseRowsWhere(const QString& tableFile, const QString& condition) {
  runOn(tableFile, QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON \"%1\" WHEN %2 "
                                  "BEGIN SELECT RAISE(ABORT, 'refused here'); END")
                       .arg(QFileInfo(tableFile).completeBaseName(), condition));
}

void acceptEveryRow(const QString& tableFile) {
  runOn(tableFile, QStringLiteral("DROP TRIGGER refuse"));
}
