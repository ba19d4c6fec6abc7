#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCursor>
#include <QFile>
#include <QGuiApplication>

#include "host/tables/cursor.h"
#include "host/tables/long_query.h"
#include "host/tables/shared_connection.h"
#include "host/tables/sqlite_foreign_table.h"
#include "host/tables/table_files.h"
#include "tests/engine/engine_test_support.h"
#include "tests/support/short_busy_timeout.h"
#include "tests/support/work_dir.h"

namespace {

TEST(SqliteForeignTable, ReadsOurTableRowByRowInKeyOrder) {
  TempWorkDir dir;
  {
    host::TableCursor objects;
    ASSERT_TRUE(objects.open(QStringLiteral("OBJTBL.DB")));
    objects.edit();
    for (const char* name : {"C.DB", "A.DB", "B.DB"}) {
      ASSERT_TRUE(appendObject(objects, QStringLiteral("P"), QStringLiteral("Tables"),
                               QString::fromLatin1(name)));
    }
    ASSERT_TRUE(objects.endEdit());
  }
  const QString path = dir.file(QStringLiteral("OBJTBL.DB"));
  ASSERT_TRUE(host::looksLikeSqliteTable(path));
  auto table = host::openSqliteForeignTable(path);
  ASSERT_TRUE(table) << table.status().message().toStdString();
  const host::TableDef& def = (*table)->definition();
  EXPECT_EQ(def.keyFields, 3);
  ASSERT_EQ(def.fields.size(), 5);
  EXPECT_EQ(def.fields[1].name, QStringLiteral("ObjType"));
  EXPECT_EQ(def.fields[1].width, 8);
  EXPECT_EQ(def.fields[4].type, host::FieldType::Graphic);
  EXPECT_EQ((*table)->info().format, QStringLiteral("SQLite"));
  ASSERT_EQ((*table)->rowCount(), 3);
  QStringList names;
  for (qint64 i = 0; i < 3; ++i) names << (*table)->row(i).value()[2].toString();
  EXPECT_EQ(names, QStringList({"A.DB", "B.DB", "C.DB"}));
  EXPECT_FALSE((*table)->row(3));
}

TEST(SqliteForeignTable, AFileThatIsNoTableIsRefusedWithAReason) {
  TempWorkDir dir;
  QFile garbage(dir.file(QStringLiteral("JUNK.DB")));
  ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
  garbage.write(QByteArray("SQLite format 3\0", 16) + QByteArray(3000, '\x07'));
  garbage.close();
  auto table = host::openSqliteForeignTable(garbage.fileName());
  ASSERT_FALSE(table);
  EXPECT_NE(table.status().code(), host::Status::Code::Ok);
  EXPECT_TRUE(table.status().message().contains(QStringLiteral("JUNK.DB")));
  EXPECT_FALSE(host::looksLikeSqliteTable(dir.file(QStringLiteral("NONE.DB"))));
}

// Only our own table format opens: a view could run any query at all (a
// recursive one never ends), and another program's file is not ours to show.
TEST(SqliteForeignTable, FilesNotOfOurFormatAreRefused) {
  const QString table = QStringLiteral("CREATE TABLE \"HOSTILE\" (\"Name\" VARCHAR(20))");
  const struct {
    const char* name;
    int applicationId;
    QStringList sql;
  } cases[] = {
      {"another application's file", 0, {table}},
      {"a recursive view in place of the table",
       host::kTableApplicationId,
       {"CREATE VIEW \"HOSTILE\" AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
        "FROM c) SELECT CAST(x AS TEXT) AS \"Name\" FROM c"}},
      {"a trigger beside the table",
       host::kTableApplicationId,
       {table, "CREATE TRIGGER t AFTER INSERT ON \"HOSTILE\" BEGIN SELECT 1; END"}},
      {"a second table", host::kTableApplicationId, {table, "CREATE TABLE other (x TEXT)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempWorkDir dir(TempWorkDir::Contents::Empty);
    const QString path = dir.file(QStringLiteral("HOSTILE.DB"));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    QStringList statements = c.sql;
    statements.prepend(QStringLiteral("PRAGMA application_id=%1").arg(c.applicationId));
    for (const QString& statement : statements) {
      ASSERT_EQ(sqlite3_exec(db, statement.toUtf8().constData(), nullptr, nullptr, nullptr),
                SQLITE_OK)
          << sqlite3_errmsg(db);
    }
    sqlite3_close(db);
    auto opened = host::openSqliteForeignTable(path);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.status().code(), host::Status::Code::Damaged);
    EXPECT_TRUE(opened.status().message().contains(QStringLiteral("HOSTILE.DB")))
        << opened.status().message().toStdString();
  }
}

// Rows come a page at a time: every row must come once, in order, across
// pages, also when the key that ends a page holds a blank field.
TEST(SqliteForeignTable, ReadsEveryRowInOrderAcrossPages) {
  using host::FieldType;
  QList<QVariantList> keyedRows;  // in key order: a blank key field sorts first
  for (int n = 1; n <= 255; ++n) keyedRows << QVariantList{QStringLiteral("a"), n};
  keyedRows << QVariantList{QStringLiteral("b"), QVariant()};
  for (int n = 1; n <= 300; ++n) keyedRows << QVariantList{QStringLiteral("b"), n};
  QList<QVariantList> unkeyedRows;  // in insertion order
  for (int n = 0; n < 600; ++n) unkeyedRows << QVariantList{QStringLiteral("x"), (n * 37) % 600};
  const struct {
    const char* file;
    int keyFields;
    QList<QVariantList> expected;
    bool reversed;  // appended in reverse, so file order is not key order
  } cases[] = {
      {"KEYED.DB", 2, keyedRows, true},
      {"UNKEYED.DB", 0, unkeyedRows, false},
  };
  TempWorkDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const QString path = dir.file(QString::fromLatin1(c.file));
    const host::TableDef def{
        QString::fromLatin1(c.file),
        {{QStringLiteral("G"), FieldType::Alpha, 4}, {QStringLiteral("N"), FieldType::Long, 0}},
        c.keyFields};
    auto file = host::NewTableFile::start(path, def);
    ASSERT_TRUE(file);
    for (qsizetype i = 0; i < c.expected.size(); ++i) {
      const qsizetype at = c.reversed ? c.expected.size() - 1 - i : i;
      ASSERT_TRUE((*file)->append(c.expected[at]));
    }
    ASSERT_TRUE((*file)->finish(host::NewTableFile::Replace::Never));

    auto table = host::openSqliteForeignTable(path);
    ASSERT_TRUE(table) << table.status().message().toStdString();
    ASSERT_EQ((*table)->rowCount(), c.expected.size());
    for (qint64 i = 0; i < (*table)->rowCount(); ++i) {
      auto row = (*table)->row(i);
      ASSERT_TRUE(row) << i << ": " << row.status().message().toStdString();
      ASSERT_EQ(*row, c.expected[i]) << i;
    }
    for (qint64 i : {qint64(300), qint64(10), qint64(255), qint64(599 % c.expected.size())}) {
      ASSERT_EQ((*table)->row(i).value(), c.expected[i]) << i;
    }
  }
}

// A watch that stops the query it is first told of.
class StoppingWatch final : public host::LongQueryWatch {
 public:
  bool carryOn(qint64) override {
    ++asked;
    return false;
  }
  void ended() override { ++ends; }
  int asked = 0;
  int ends = 0;
};

TEST(SqliteForeignTable, AQueryItsWatchStopsIsCancelledAndTheNextRuns) {
  constexpr int kRows = 40000;
  TempWorkDir dir;
  const QString path = dir.file(QStringLiteral("LONG.DB"));
  const host::TableDef def{
      QStringLiteral("LONG.DB"), {{QStringLiteral("N"), host::FieldType::Long, 0}}, 0};
  auto file = host::NewTableFile::start(path, def);
  ASSERT_TRUE(file);
  for (int n = 0; n < kRows; ++n) ASSERT_TRUE((*file)->append({n}));
  ASSERT_TRUE((*file)->finish(host::NewTableFile::Replace::Never));
  auto table = host::openSqliteForeignTable(path);
  ASSERT_TRUE(table) << table.status().message().toStdString();

  StoppingWatch watch;
  host::LongQueryWatch* before = host::setLongQueryWatch(&watch);
  // Far from the first page: the read steps over every row before it.
  auto stopped = (*table)->row(kRows - 10);
  host::setLongQueryWatch(before);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.status().code(), host::Status::Code::Cancelled);
  EXPECT_TRUE(stopped.status().message().contains(QStringLiteral("cancelled")));
  EXPECT_EQ(watch.asked, 1);
  EXPECT_EQ(watch.ends, 1);

  auto read = (*table)->row(kRows - 10);
  ASSERT_TRUE(read) << read.status().message().toStdString();
  EXPECT_EQ(read->at(0).toInt(), kRows - 10);
}

// A page read while another process holds the file says so: nothing is
// wrong with the file, and the next read, once it is free, reads.
TEST(SqliteForeignTable, ARowReadWhileAnotherProcessHoldsTheFileSaysItIsLocked) {
  TempWorkDir dir;
  const QString path = dir.file(QStringLiteral("HELD.DB"));
  const host::TableDef def{
      QStringLiteral("HELD.DB"), {{QStringLiteral("N"), host::FieldType::Long, 0}}, 0};
  auto file = host::NewTableFile::start(path, def);
  ASSERT_TRUE(file);
  for (int n = 0; n < 600; ++n) ASSERT_TRUE((*file)->append({n}));
  ASSERT_TRUE((*file)->finish(host::NewTableFile::Replace::Never));
  auto table = host::openSqliteForeignTable(path);
  ASSERT_TRUE(table) << table.status().message().toStdString();
  {
    const ShortBusyTimeout shortWaits;
    const auto lock =
        anotherProcess(dir.path(), {QStringLiteral("lock"), QStringLiteral("HELD.DB")});
    auto held = (*table)->row(500);
    ASSERT_FALSE(held);
    EXPECT_EQ(held.status().code(), host::Status::Code::Busy);
    EXPECT_TRUE(held.status().message().contains(
        QStringLiteral("HELD.DB: another process has it locked (database is locked)")))
        << held.status().message().toStdString();
    // The wait showed the busy cursor, which goes once events flow again.
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QCoreApplication::processEvents();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  }
  auto read = (*table)->row(500);
  ASSERT_TRUE(read) << read.status().message().toStdString();
  EXPECT_EQ(read->at(0).toInt(), 500);
}

}  // namespace
