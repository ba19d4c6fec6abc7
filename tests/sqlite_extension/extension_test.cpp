// The extension loaded into SQLite in this process, on tables made here:
// a key of Alpha text under the ascii order searched by its bytes, bounds
// held against the rows, secondary indexes searched where their order is
// SQLite's, values of every fixed-size type as the export gives them, and a
// protected table opened with a password file.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDate>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>

#include "host/export/sqlite_value.h"
#include "paradox/paradox_table.h"
#include "paradox/paradox_values.h"
#include "paradox/paradox_writer.h"
#include "tests/paradox/post_test_support.h"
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

QStringList sorted(QStringList rows) {
  rows.sort();
  return rows;
}

QString planOf(sqlite3* db, const QString& sql) {
  return rowsOf(db, "EXPLAIN QUERY PLAN " + sql).join(' ');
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
  // Within one code the rows come in Seq's order: that ORDER BY needs no sort.
  const QString ordered = "SELECT * FROM %1 WHERE Code = 'a9' ORDER BY Seq";
  EXPECT_FALSE(planOf(db.get(), ordered.arg("p")).contains("TEMP B-TREE"));
  EXPECT_EQ(rowsOf(db.get(), ordered.arg("p")), rowsOf(db.get(), ordered.arg("copy")));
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

// 34-byte records, 120 to a block; indexes on Name (.X02), on Shelf
// (.X03), on Weight then Shelf (.XG0) and on Name then Shelf (.XG1).
TEST(SqliteExtension, SecondaryIndexesWhoseOrderIsSqlitesAreSearchedAndFindWhatAScanFinds) {
  QTemporaryDir dir;
  const host::TableDef def{"STOCK.DB",
                           {{"Id", host::FieldType::Long, 0},
                            {"Name", host::FieldType::Alpha, 20},
                            {"Shelf", host::FieldType::Short, 0},
                            {"Weight", host::FieldType::Number, 0}},
                           1};
  QList<QVariantList> rows;
  for (int i = 0; i < 2000; ++i)
    rows << QVariantList{i * 3, QStringLiteral("item %1").arg((i * 37) % 1009, 4, 10, QChar('0')),
                         (i * 7) % 13 - 4, (i % 17) * 0.5};
  ASSERT_TRUE(host::paradox::writeTable(dir.filePath("STOCK.DB"), def, rows));
  writeIndex(dir.path(), def, 120, rows, {1}, "02");
  writeIndex(dir.path(), def, 120, rows, {2}, "03");
  writeIndex(dir.path(), def, 120, rows, {3, 2}, "G0");
  writeIndex(dir.path(), def, 120, rows, {1, 2}, "G1");

  const Database db = withExtension();
  ASSERT_TRUE(rowsOf(db.get(), "CREATE VIRTUAL TABLE s USING paradox(" +
                                   quoted(dir.filePath("STOCK.DB")) + ")")
                  .isEmpty());
  ASSERT_TRUE(rowsOf(db.get(), "CREATE TEMP TABLE copy AS SELECT * FROM s").isEmpty());
  struct Case {
    QString where;
    QString plan;  // empty: the table is scanned
  };
  const QList<Case> cases = {
      {"Shelf = 3", "secondary index STOCK.X03 (Shelf = ?)"},
      {"Shelf = -4", "secondary index STOCK.X03 (Shelf = ?)"},
      {"Shelf = 40", "secondary index STOCK.X03 (Shelf = ?)"},
      {"Shelf > 2 AND Shelf <= 5", "secondary index STOCK.X03 (Shelf > ? AND Shelf <= ?)"},
      {"Name = 'item 0037'", "secondary index STOCK.X02 (Name = ?)"},
      {"Name >= 'item 0500' AND Name < 'item 0510'",
       "secondary index STOCK.X02 (Name >= ? AND Name < ?)"},
      {"Weight = 1.5", "secondary index STOCK.XG0 (Weight = ?)"},
      {"Weight BETWEEN 2 AND 3.5", "secondary index STOCK.XG0 (Weight >= ? AND Weight <= ?)"},
      // The key is searched before any secondary index.
      {"Id = 30 AND Shelf = 3", "primary key (Id = ?)"},
      // An equality on an indexed field before a range on the key.
      {"Id > 30 AND Shelf = 3", "secondary index STOCK.X03 (Shelf = ?)"},
      {"Id > 30 AND Shelf > 3", "primary key (Id > ?)"},
      // Text against a number, and text under another collation: the
      // table is read and SQLite compares.
      {"Shelf = 'three'", "secondary index STOCK.X03 (Shelf = ?)"},
      {"Name = 'ITEM 0037' COLLATE NOCASE", ""},
      {"Shelf + 0 = 3", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where.toStdString());
    const QString plan = planOf(db.get(), "SELECT * FROM s WHERE " + c.where);
    EXPECT_TRUE(plan.contains(c.plan.isEmpty() ? QStringLiteral("INDEX 0:") : c.plan))
        << plan.toStdString();
    const QStringList found = sorted(rowsOf(db.get(), "SELECT * FROM s WHERE " + c.where));
    EXPECT_EQ(found, sorted(rowsOf(db.get(), "SELECT * FROM copy WHERE " + c.where)));
  }
  EXPECT_EQ(rowsOf(db.get(), "SELECT count(*) FROM s WHERE Shelf = 3"),
            rowsOf(db.get(), "SELECT count(*) FROM copy WHERE Shelf = 3"));
  // A join whose inner side is found through the index.
  const QString join = QStringLiteral(
      "SELECT a.Id, b.Id FROM copy a CROSS JOIN %1 b ON b.Shelf = a.Shelf WHERE a.Id < 60");
  const QStringList joined = sorted(rowsOf(db.get(), join.arg("s")));
  EXPECT_GT(joined.size(), 1000);
  EXPECT_EQ(joined, sorted(rowsOf(db.get(), join.arg("copy"))));

  // Rows come in key order: an ORDER BY on the key is served as they come.
  EXPECT_FALSE(planOf(db.get(), "SELECT * FROM s ORDER BY Id").contains("TEMP B-TREE"));
  for (const char* order : {"Id DESC", "Shelf", "Name"})
    EXPECT_TRUE(planOf(db.get(), QStringLiteral("SELECT * FROM s ORDER BY %1").arg(order))
                    .contains("TEMP B-TREE"))
        << order;
  EXPECT_EQ(rowsOf(db.get(), "SELECT * FROM s WHERE Id > 5000 ORDER BY Id"),
            rowsOf(db.get(), "SELECT * FROM copy WHERE Id > 5000 ORDER BY Id"));

  // An index that no longer holds every row of the table is not searched.
  QFile::remove(dir.filePath("STOCK.X03"));
  QFile::remove(dir.filePath("STOCK.Y03"));
  writeIndex(dir.path(), def, 120, rows.mid(0, 1000), {2}, "03");
  ASSERT_TRUE(rowsOf(db.get(), "CREATE VIRTUAL TABLE s2 USING paradox(" +
                                   quoted(dir.filePath("STOCK.DB")) + ")")
                  .isEmpty());
  EXPECT_FALSE(planOf(db.get(), "SELECT * FROM s2 WHERE Shelf = 3").contains("STOCK.X03"));
  // The table made before the index changed reads the rows in its own order.
  EXPECT_EQ(sorted(rowsOf(db.get(), "SELECT * FROM s WHERE Shelf = 3")),
            sorted(rowsOf(db.get(), "SELECT * FROM copy WHERE Shelf = 3")));
  // Nor is one brought up to date only when it is used.
  QFile::remove(dir.filePath("STOCK.X03"));
  QFile::remove(dir.filePath("STOCK.Y03"));
  writeIndex(dir.path(), def, 120, rows, {2}, "03");
  QByteArray index = readFile(dir.filePath("STOCK.X03"));
  index[4] = char(host::paradox::kSecondaryData);
  writeFile(dir.filePath("STOCK.X03"), index);
  ASSERT_TRUE(rowsOf(db.get(), "CREATE VIRTUAL TABLE s3 USING paradox(" +
                                   quoted(dir.filePath("STOCK.DB")) + ")")
                  .isEmpty());
  EXPECT_FALSE(planOf(db.get(), "SELECT * FROM s3 WHERE Shelf = 3").contains("STOCK.X03"));
  EXPECT_TRUE(planOf(db.get(), "SELECT * FROM s3 WHERE Name = 'x'").contains("STOCK.X02"));

  // An index that names a key the table lacks fails the statement, naming it.
  index[4] = char(host::paradox::kIncrementingSecondaryData);
  auto header = host::paradox::parseHeader(index, index.size(), "STOCK.X03");
  ASSERT_TRUE(header);
  // The first record (the least Shelf, -4) names Id 1, which no row has.
  host::paradox::encodeLong(index.data() + header->headerSize + 6 + 2, 1);
  writeFile(dir.filePath("STOCK.X03"), index);
  ASSERT_TRUE(rowsOf(db.get(), "CREATE VIRTUAL TABLE s4 USING paradox(" +
                                   quoted(dir.filePath("STOCK.DB")) + ")")
                  .isEmpty());
  const QString damaged = rowsOf(db.get(), "SELECT * FROM s4 WHERE Shelf = -4").join(' ');
  EXPECT_TRUE(damaged.startsWith("error:") && damaged.contains("STOCK.X03"))
      << damaged.toStdString();

  // Rows found through an index are changed through the engine's posts,
  // which keep the indexes: the changed rows are found through them after.
  QFile::remove(dir.filePath("STOCK.X03"));
  QFile::remove(dir.filePath("STOCK.Y03"));
  writeIndex(dir.path(), def, 120, rows, {2}, "03");
  for (const char* change : {"UPDATE %1 SET Weight = 99, Shelf = 20 WHERE Shelf = 3",
                             "DELETE FROM %1 WHERE Name >= 'item 0900' AND Name < 'item 0905'"}) {
    SCOPED_TRACE(change);
    EXPECT_TRUE(rowsOf(db.get(), QString::fromLatin1(change).arg("s")).isEmpty());
    EXPECT_TRUE(rowsOf(db.get(), QString::fromLatin1(change).arg("copy")).isEmpty());
  }
  for (const char* where : {"Shelf = 20", "Shelf = 3", "Weight = 99", "Name >= 'item 0899'"}) {
    SCOPED_TRACE(where);
    EXPECT_EQ(sorted(rowsOf(db.get(), QStringLiteral("SELECT * FROM s WHERE %1").arg(where))),
              sorted(rowsOf(db.get(), QStringLiteral("SELECT * FROM copy WHERE %1").arg(where))));
  }
  EXPECT_TRUE(planOf(db.get(), "SELECT * FROM s WHERE Shelf = 20").contains("STOCK.X03"));
}

// CUSTOMER.X06 indexes City under a dictionary order, which is not SQLite's.
TEST(SqliteExtension, AnIndexInAnotherSortOrderIsNotSearched) {
  const QString path = fixturesDir() + "/paradox/db/CUSTOMER.DB";
  if (!QFile::exists(path) || !QFile::exists(fixturesDir() + "/paradox/db/CUSTOMER.X06"))
    GTEST_SKIP() << "the fixture db/CUSTOMER.DB and its .X06 are not here";
  const Database db = withExtension();
  ASSERT_TRUE(
      rowsOf(db.get(), "CREATE VIRTUAL TABLE c USING paradox(" + quoted(path) + ")").isEmpty());
  const QString city =
      rowsOf(db.get(), "SELECT City FROM c WHERE City IS NOT NULL LIMIT 1").value(0);
  ASSERT_FALSE(city.isEmpty());
  const QString where = "City = " + quoted(city);
  const QString plan = planOf(db.get(), "SELECT * FROM c WHERE " + where);
  EXPECT_FALSE(plan.contains("secondary")) << plan.toStdString();
  ASSERT_TRUE(rowsOf(db.get(), "CREATE TEMP TABLE copy AS SELECT * FROM c").isEmpty());
  const QStringList found = rowsOf(db.get(), "SELECT CustNo FROM c WHERE " + where);
  EXPECT_FALSE(found.isEmpty());
  EXPECT_EQ(found, rowsOf(db.get(), "SELECT CustNo FROM copy WHERE " + where));
}

// Values decoded from the records' bytes are those the export to SQLite
// writes, at the edges of each type; a value no type has fails the
// statement naming the field.
TEST(SqliteExtension, ValuesOfEveryFixedSizeTypeAreThoseTheExportWrites) {
  QTemporaryDir dir;
  const QString path = dir.filePath("EDGES.DB");
  const host::TableDef def{"EDGES.DB",
                           {{"Id", host::FieldType::Long, 0},
                            {"S", host::FieldType::Short, 0},
                            {"N", host::FieldType::Number, 0},
                            {"M", host::FieldType::Money, 0},
                            {"D", host::FieldType::Date, 0},
                            {"T", host::FieldType::Time, 0},
                            {"TS", host::FieldType::Timestamp, 0},
                            {"L", host::FieldType::Logical, 0},
                            {"B", host::FieldType::Bytes, 6},
                            {"A", host::FieldType::Alpha, 12},
                            {"BCD", host::FieldType::Bcd, 2}},
                           1};
  const QList<QVariantList> rows = {
      {1, -32767, -1e300, 0.01, QDate(1, 1, 1), QTime(0, 0), QDateTime(QDate(1, 1, 2), QTime(0, 0)),
       false, QByteArray("\x01\x00\x02\x00\x03\x00", 6), QStringLiteral("Größe"),
       QStringLiteral("-12.50")},
      {2, 32767, 2.5e-300, -1234567.89, QDate(9999, 12, 31), QTime(23, 59, 59, 999),
       QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999)), true, QByteArray("abcdef"),
       QStringLiteral("x"), QStringLiteral("0")},
      // Text that fills its field, so no NUL ends it in the record.
      {3, 0, 0.0, -0.0, QDate(1582, 10, 15), QTime(12, 0, 0, 1),
       QDateTime(QDate(2000, 2, 29), QTime(1, 2, 3)), QVariant(), QVariant(),
       QStringLiteral("abcdefghijkl"), QVariant()},
      {4, QVariant(), QVariant(), QVariant(), QDate(1900, 2, 28), QTime(0, 0, 0, 10),
       QDateTime(QDate(1970, 1, 1), QTime(0, 0, 1)), QVariant(), QVariant(), QVariant(),
       QVariant()},
  };
  ASSERT_TRUE(host::paradox::writeTable(path, def, rows));

  auto table = host::paradox::ParadoxTable::open(path);
  ASSERT_TRUE(table);
  const Database db = withExtension();
  ASSERT_TRUE(
      rowsOf(db.get(), "CREATE VIRTUAL TABLE e USING paradox(" + quoted(path) + ")").isEmpty());
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db.get(), "SELECT * FROM e", -1, &statement, nullptr), SQLITE_OK);
  qint64 row = 0;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    auto values = (*table)->row(row);
    ASSERT_TRUE(values);
    for (int f = 0; f < def.fields.size(); ++f) {
      SCOPED_TRACE(
          QStringLiteral("row %1, field %2").arg(row + 1).arg(def.fields[f].name).toStdString());
      const QVariant expected = host::exporting::sqliteValue(def.fields[f], values->at(f));
      switch (sqlite3_column_type(statement, f)) {
        case SQLITE_NULL:
          EXPECT_FALSE(expected.isValid()) << expected.toString().toStdString();
          break;
        case SQLITE_INTEGER:
          EXPECT_EQ(expected, QVariant(qint64(sqlite3_column_int64(statement, f))));
          break;
        case SQLITE_FLOAT:
          EXPECT_EQ(expected, QVariant(sqlite3_column_double(statement, f)));
          break;
        case SQLITE_BLOB:
          EXPECT_EQ(expected,
                    QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, f)),
                                        sqlite3_column_bytes(statement, f))));
          break;
        default:
          EXPECT_EQ(expected, QVariant(QString::fromUtf8(reinterpret_cast<const char*>(
                                  sqlite3_column_text(statement, f)))));
      }
    }
    ++row;
  }
  sqlite3_finalize(statement);
  EXPECT_EQ(row, rows.size());
  EXPECT_EQ(rowsOf(db.get(), "SELECT D, T, TS FROM e WHERE Id = 2"),
            QStringList{"9999-12-31|23:59:59.999|9999-12-31T23:59:59.999"});
  EXPECT_EQ(rowsOf(db.get(), "SELECT D, T, TS, A FROM e WHERE Id = 3"),
            QStringList{"1582-10-15|12:00:00.001|2000-02-29T01:02:03|abcdefghijkl"});

  // An impossible day in the first row's date, an impossible byte in its
  // logical.
  QByteArray bytes = readFile(path);
  const auto& header = (*table)->header();
  int offset = 0;
  for (int f = 0; f < 4; ++f) offset += header.fields[f].size;
  const qsizetype record = header.headerSize + 6;
  for (int i = 0; i < 4; ++i) bytes[record + offset + i] = char(0xFF);
  for (int f = 4; f < 7; ++f) offset += header.fields[f].size;
  bytes[record + offset] = char(0x85);
  writeFile(path, bytes);
  EXPECT_EQ(rowsOf(db.get(), "CREATE VIRTUAL TABLE bad USING paradox(" + quoted(path) + ")"),
            QStringList{});
  const QString date = rowsOf(db.get(), "SELECT D FROM bad").join(' ');
  EXPECT_TRUE(date.startsWith("error:") && date.contains("field D") && date.contains("date"))
      << date.toStdString();
  const QString logical = rowsOf(db.get(), "SELECT L FROM bad").join(' ');
  EXPECT_TRUE(logical.startsWith("error:") && logical.contains("field L")) << logical.toStdString();
  EXPECT_EQ(rowsOf(db.get(), "SELECT Id FROM bad"), (QStringList{"1", "2", "3", "4"}));
}
