/*
 * Runs its SQL on a plain SQLite connection: a new file first gets the application id and its
 * table, then one recursive INSERT makes the numbers and rows inside SQLite.
 */
#include "tests/windows/sqlite_rows.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "host/tables/shared_connection.h"

void writeSqliteRows(const QString& path, const QString& create, const QString& values, qint64 from,
                     qint64 to) {
  // Asked before the open, since SQLite creates a missing file itself.
  const bool fresh = !QFileInfo::exists(path);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
  QStringList statements;
  if (fresh) {
    statements << QStringLiteral("PRAGMA application_id=%1").arg(host::kTableApplicationId)
               << create;
  }
  // The first number is made before ?2 is tested, so `from` must be below `to`.
  statements << QStringLiteral(
                    "WITH RECURSIVE s(i) AS (SELECT ?1 UNION ALL SELECT i + 1 FROM s "
                    "WHERE i < ?2) INSERT INTO \"%1\" SELECT ")
                        .arg(QFileInfo(path).completeBaseName()) +
                    values + QStringLiteral(" FROM s");
  for (const QString& text : statements) {
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, text.toUtf8().constData(), -1, &statement, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    // The INSERT alone has two parameters: `from` 0 and `to` 500000 give the rows 1 to 500000.
    if (sqlite3_bind_parameter_count(statement) == 2) {
      sqlite3_bind_int64(statement, 1, from + 1);
      sqlite3_bind_int64(statement, 2, to);
    }
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE) << sqlite3_errmsg(db);
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
}
