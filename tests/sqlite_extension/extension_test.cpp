// The extension loaded into SQLite in this process, on tables made here:
// a key of Alpha text under the ascii order searched by its bytes, bounds
// held against the rows, and a protected table opened with a password file.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDate>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "paradox/paradox_writer.h"
#include "tests/paradox/pxlib_oracle.h"

namespace {

struct Closer {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Database = std::unique_ptr<sqlite3, Closer>;

Database withExtension() {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  sqlite3_enable_load_extension(db, 1);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_load_extension(db, VARDECK_SQLITE_EXTENSION, nullptr, &error), SQLITE_OK)
      << (error ? error : "");
  sqlite3_free(error);
  return Database(db);
}

// Every row of `sql`'s answer as its values joined by "|"; an error as "error: ...".
QStringList rowsOf(sqlite3* db, const QString& sql) {
  QStringList rows;
  char* error = nullptr;
  auto add = [](void* into, int columns, char** values, char**) {
    QStringList row;
    for (int i = 0; i < columns; ++i)
      row << (values[i] ? QString::fromUtf8(values[i]) : QStringLiteral("NULL"));
    static_cast<QStringList*>(into)->append(row.join(QLatin1Char('|')));
    return 0;
  };
  if (sqlite3_exec(db, sql.toUtf8().constData(), add, &rows, &error) != SQLITE_OK)
    rows << QStringLiteral("error: ") + QString::fromUtf8(error);
  sqlite3_free(error);
  return rows;
}

QString quoted(const QString& text) {
  return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) +
         QLatin1Char('\'');
}

}  // namespace

TEST(SqliteExtension, AnAsciiAlphaKeyIsSearchedAndFindsTheRowsAScanFinds) {
  QTemporaryDir dir;
  const QString path = dir.filePath("PARTS.DB");
  host::TableDef def;
  def.fields = {{"Code", host::FieldType::Alpha, 8},
                {"Seq", host::FieldType::Long, 0},
                {"Name", host::FieldType::Alpha, 20}};
  def.keyFields = 2;
  QList<QVariantList> rows;
  // Enough rows for many blocks; codes that differ in case and in length.
  for (int i = 0; i < 3000; ++i)
    rows << QVariantList{QStringLiteral("%1%2").arg(QChar(i % 3 == 0 ? 'a' : 'A')).arg(i / 30),
                         i % 30 - 10, QStringLiteral("part %1").arg(i)};
  ASSERT_TRUE(host::paradox::writeTable(path, def, rows));

  const Database db = withExtension();
  ASSERT_TRUE(
      rowsOf(db.get(), "CREATE VIRTUAL TABLE p USING paradox(" + quoted(path) + ")").isEmpty());
  ASSERT_TRUE(rowsOf(db.get(), "CREATE TEMP TABLE copy AS SELECT * FROM p").isEmpty());
  struct Case {
    QString where;
    QString plan;  // empty: the table is scanned
  };
  const QList<Case> cases = {
      {"Code = 'A7'", "primary key (Code = ?)"},
      {"Code = 'A7' AND Seq = 3", "primary key (Code = ? AND Seq = ?)"},
      // A whole key that no row has, the last row's, and one past every row.
      {"Code = 'A7' AND Seq = 40", "primary key (Code = ? AND Seq = ?)"},
      {"Code = 'A99' AND Seq = 19", "primary key (Code = ? AND Seq = ?)"},
      {"Code = 'B' AND Seq = 0", "primary key (Code = ? AND Seq = ?)"},
      {"Code = 'a9' AND Seq >= -2 AND Seq < 5", "primary key (Code = ? AND Seq >= ? AND Seq < ?)"},
      {"Code > 'A8' AND Code <= 'A95'", "primary key (Code > ? AND Code <= ?)"},
      {"Code < 'B'", "primary key (Code < ?)"},
      {"Code = 'A7' AND Seq > 100", "primary key (Code = ? AND Seq > ?)"},
      // Beyond what a Long holds, and its most negative, which is NULL's.
      {"Code = 'A7' AND Seq < 3000000000", "primary key (Code = ? AND Seq < ?)"},
      {"Code = 'A7' AND Seq >= -2147483648", "primary key (Code = ? AND Seq >= ?)"},
      {"Code = 'A7' AND Seq > -2147483647", "primary key (Code = ? AND Seq > ?)"},
      {"Code = 'Ä7'", "primary key (Code = ?)"},
      {"Code = 'A7' COLLATE NOCASE", ""},
      {"Seq = 3", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where.toStdString());
    const QString plan =
        rowsOf(db.get(), "EXPLAIN QUERY PLAN SELECT * FROM p WHERE " + c.where).join(' ');
    EXPECT_TRUE(plan.contains(c.plan.isEmpty() ? QStringLiteral("INDEX 0:") : c.plan))
        << plan.toStdString();
    const QStringList found = rowsOf(db.get(), "SELECT * FROM p WHERE " + c.where);
    const QStringList scanned =
        rowsOf(db.get(), "SELECT * FROM copy WHERE " + c.where + " ORDER BY Code, Seq");
    EXPECT_EQ(found, scanned);
  }
  EXPECT_EQ(rowsOf(db.get(), "SELECT count(*) FROM p WHERE Code = 'A7'"), QStringList{"20"});
  // A join looks each key up beside the one before: in key order, against
  // it and in an order of no relation to it.
  for (const char* order : {"a.Code, a.Seq", "a.Code DESC, a.Seq DESC", "a.Name"}) {
    SCOPED_TRACE(order);
    const QString join = QStringLiteral(
        "SELECT a.Name, b.Name FROM copy a CROSS JOIN %1 b ON b.Code = a.Code AND b.Seq >= a.Seq "
        "AND b.Seq < a.Seq + 2 ORDER BY %2, b.Seq");
    const QStringList found = rowsOf(db.get(), join.arg("p", QString::fromLatin1(order)));
    EXPECT_EQ(found.size(), 4000);
    EXPECT_EQ(found, rowsOf(db.get(), join.arg("copy", QString::fromLatin1(order))));
  }
}

TEST(SqliteExtension, AProtectedTableOpensWithItsPasswordFile) {
  QTemporaryDir dir;
  const QString table = dir.filePath("secret.db");
  ASSERT_TRUE(writePxlibTable(table, {{1, "first"}, {2, "second"}}, "Geheim7"));
  auto passwordFile = [&](const QByteArray& password) {
    const QString name = dir.filePath(QString::fromLatin1(password.toHex()));
    QFile file(name);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(password + "\n");
    return name;
  };
  const Database db = withExtension();
  EXPECT_TRUE(rowsOf(db.get(), "CREATE VIRTUAL TABLE s USING paradox(" + quoted(table) +
                                   ", password_file=" + quoted(passwordFile("Geheim7")) + ")")
                  .isEmpty());
  EXPECT_EQ(rowsOf(db.get(), "SELECT * FROM s"), (QStringList{"1|first", "2|second"}));
  const QString wrong =
      rowsOf(db.get(), "CREATE VIRTUAL TABLE w USING paradox(" + quoted(table) +
                           ", password_file=" + quoted(passwordFile("nein")) + ")")
          .join(' ');
  EXPECT_TRUE(wrong.startsWith("error:") && wrong.contains("secret.db")) << wrong.toStdString();
  // The password is read from the file, never kept in the schema.
  EXPECT_FALSE(rowsOf(db.get(), "SELECT sql FROM sqlite_master").join(' ').contains("Geheim7"));

  // vardeck sql hands its password file to every table it attaches.
  QProcess sql;
  sql.setStandardInputFile(QProcess::nullDevice());
  sql.start(QStringLiteral(VARDECK_PROGRAM),
            {"sql", dir.path(), "SELECT Name FROM secret ORDER BY Id", "--password-file",
             passwordFile("Geheim7")});
  ASSERT_TRUE(sql.waitForFinished(60000));
  EXPECT_EQ(sql.exitCode(), 0) << sql.readAllStandardError().toStdString();
  EXPECT_EQ(sql.readAllStandardOutput(), "Name\r\nfirst\r\nsecond\r\n");
}

TEST(SqliteExtension, ChangesPostedThroughSqlReadBackInPxlib) {
  QTemporaryDir dir;
  const QString path = dir.filePath("STOCK.DB");
  host::TableDef def;
  def.fields = {{"Id", host::FieldType::Short, 0},
                {"Item", host::FieldType::Alpha, 12},
                {"Price", host::FieldType::Number, 0},
                {"Since", host::FieldType::Date, 0},
                {"Sold", host::FieldType::Logical, 0}};
  def.keyFields = 1;
  QList<QVariantList> rows;
  for (int i = 1; i <= 400; ++i)
    rows << QVariantList{i, QStringLiteral("item %1").arg(i), i * 1.5, QDate(2020, 1, 1).addDays(i),
                         i % 2 == 0};
  ASSERT_TRUE(host::paradox::writeTable(path, def, rows));

  const Database db = withExtension();
  for (const char* sql : {"UPDATE s SET Item = 'changed', Price = 0.25, Since = '1999-12-31', "
                          "Sold = 1 WHERE Id = 7",
                          "INSERT INTO s VALUES (1000, 'new', 2.5, '2024-02-29', 0)",
                          "DELETE FROM s WHERE Id BETWEEN 100 AND 199"}) {
    SCOPED_TRACE(sql);
    rowsOf(db.get(), "CREATE VIRTUAL TABLE IF NOT EXISTS s USING paradox(" + quoted(path) + ")");
    EXPECT_TRUE(rowsOf(db.get(), QString::fromLatin1(sql)).isEmpty());
  }

  auto px = PxTable::open(path);
  ASSERT_TRUE(px);
  ASSERT_EQ(px->records(), 301);
  QMap<int, QVariantList> byId;
  for (int r = 0; r < px->records(); ++r) {
    QVariantList values;
    for (int f = 0; f < 5; ++f) values << px->value(r, f);
    byId.insert(values[0].toInt(), values);
  }
  EXPECT_FALSE(byId.contains(150));
  EXPECT_EQ(byId[7][1].toByteArray(), "changed");
  EXPECT_DOUBLE_EQ(byId[7][2].toDouble(), 0.25);
  EXPECT_EQ(byId[7][4].toBool(), true);
  EXPECT_EQ(byId[1000][1].toByteArray(), "new");
  EXPECT_DOUBLE_EQ(byId[1000][2].toDouble(), 2.5);
  EXPECT_EQ(byId[8][1].toByteArray(), "item 8");
  // pxlib gives a date as its day number from 1 January of year 1.
  EXPECT_EQ(byId[7][3].toInt(), QDate(1, 1, 1).daysTo(QDate(1999, 12, 31)) + 1);
}
