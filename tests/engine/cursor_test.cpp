#include "host/tables/cursor.h"

#include <gtest/gtest.h>

#include <QDir>

#include "tests/engine/engine_test_support.h"
#include "tests/support/work_dir.h"

using host::Status;
using host::TableCursor;

namespace {

const QString kTables = QStringLiteral("Tables");
const QString kForms = QStringLiteral("Forms");

// OBJTBL.DB with a few rows of two projects, appended out of key order.
void fillCatalogue() {
  TableCursor cursor;
  ASSERT_TRUE(cursor.open(QStringLiteral("OBJTBL.DB")));
  cursor.edit();
  const struct {
    const char* project;
    const char* kind;
    const char* name;
  } rows[] = {
      {"Stock", "Tables", "PARTS.DB"}, {"Stock", "Forms", "ENTRY.FSL"},
      {"Stock", "Tables", "BINS.DB"},  {"Payroll", "Tables", "STAFF.DB"},
      {"Stock", "Queries", "LOW.QBE"}, {"Stock", "Tables", "ORDERS.DB"},
      {"Payroll", "Forms", "PAY.FSL"}, {"Stocks", "Tables", "OTHER.DB"},
  };
  for (const auto& row : rows) {
    ASSERT_TRUE(appendObject(cursor, QString::fromLatin1(row.project),
                             QString::fromLatin1(row.kind), QString::fromLatin1(row.name)));
  }
  ASSERT_TRUE(cursor.endEdit());
}

TEST(TableCursor, RefusesASecondRowWithAKeyItHolds) {
  TempWorkDir dir;
  fillCatalogue();
  TableCursor cursor;
  ASSERT_TRUE(cursor.open(QStringLiteral("objtbl.db")));
  cursor.edit();
  const Status refused =
      appendObject(cursor, QStringLiteral("Stock"), kTables, QStringLiteral("BINS.DB"));
  EXPECT_EQ(refused.code(), Status::Code::KeyViolation);
  EXPECT_TRUE(refused.message().contains(QStringLiteral("OBJTBL.DB")));
  EXPECT_TRUE(refused.message().contains(QStringLiteral("BINS.DB")));
  // The move still happened, and the next row posts as usual.
  EXPECT_TRUE(appendObject(cursor, QStringLiteral("Stock"), kTables, QStringLiteral("NEW.DB")));
  EXPECT_TRUE(cursor.endEdit());
  EXPECT_EQ(tableColumn(QStringLiteral("OBJTBL.DB"), QStringLiteral("ObjName"))
                .count(QStringLiteral("BINS.DB")),
            1);
  EXPECT_EQ(cursor.rangeCount().value(), 9);
}

TEST(TableCursor, RefusesAValueWiderThanItsFieldAndNeverCutsIt) {
  TempWorkDir dir;
  const struct {
    const char* table;
    const char* field;
    int width;
  } cases[] = {
      {"PROJLIST.DB", "Project", 50}, {"PROJLIST.DB", "ProjDirectory", 255},
      {"PROJLIST.DB", "Time", 25},    {"OBJTBL.DB", "ObjType", 8},
      {"PICS.DB", "Extension", 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(
        QStringLiteral("%1 %2").arg(QLatin1String(c.table), QLatin1String(c.field)).toStdString());
    TableCursor cursor;
    ASSERT_TRUE(cursor.open(QString::fromLatin1(c.table)));
    const qint64 before = cursor.rangeCount().value();
    cursor.edit();

    // Exactly the width is stored whole.
    const QString full(c.width, QLatin1Char('w'));
    cursor.end();
    cursor.insertAfterRecord();
    cursor.setField(QStringLiteral("Project"), QStringLiteral("P"));
    ASSERT_TRUE(cursor.setField(QString::fromLatin1(c.field), full));
    ASSERT_TRUE(cursor.endEdit());
    EXPECT_TRUE(cursor.locate(QString::fromLatin1(c.field), full));
    EXPECT_EQ(cursor.field(QString::fromLatin1(c.field)).toString(), full);

    // One more is held, answered, and refused by the post.
    cursor.edit();
    cursor.end();
    cursor.insertAfterRecord();
    cursor.setField(QStringLiteral("Project"), QStringLiteral("Q"));
    const Status held = cursor.setField(QString::fromLatin1(c.field), full + QLatin1Char('x'));
    EXPECT_EQ(held.code(), Status::Code::TooLong);
    const Status posted = cursor.endEdit();
    EXPECT_EQ(posted.code(), Status::Code::TooLong);
    for (const QString& part : {QString::fromLatin1(c.table), QString::fromLatin1(c.field),
                                QString::number(c.width), QString::number(c.width + 1)}) {
      EXPECT_TRUE(posted.message().contains(part)) << posted.message().toStdString();
    }
    EXPECT_EQ(cursor.rangeCount().value(), before + 1);
    EXPECT_FALSE(cursor.locate(QString::fromLatin1(c.field), full + QLatin1Char('x')));
  }
}

TEST(TableCursor, KeepsTextThatLooksLikeANumberAsText) {
  TempWorkDir dir;
  TableCursor cursor;
  ASSERT_TRUE(cursor.open(QStringLiteral("PROJLIST.DB")));
  cursor.edit();
  cursor.insertAfterRecord();
  for (const char* text : {"0123", "1e5", " 7", "0x10"}) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(cursor.setField(QStringLiteral("Project"), QString::fromLatin1(text)));
    ASSERT_TRUE(cursor.endEdit());
    cursor.edit();
    EXPECT_EQ(cursor.field(QStringLiteral("Project")), QVariant(QString::fromLatin1(text)));
  }
}

TEST(TableCursor, RangesOnTheKeyInKeyOrder) {
  TempWorkDir dir;
  fillCatalogue();
  const struct {
    QVariant first, low, high;
    bool secondField;
    QStringList names;
  } cases[] = {
      {"Stock", kTables, kTables, true, {"BINS.DB", "ORDERS.DB", "PARTS.DB"}},
      {"Stock", kForms, kForms, true, {"ENTRY.FSL"}},
      {"Stock", "Macros", "Macros", true, {}},
      {"Stock", kForms, "Queries", true, {"ENTRY.FSL", "LOW.QBE"}},
      {"Payroll", kTables, kTables, true, {"STAFF.DB"}},
      {"stock", kTables, kTables, true, {}},
      {"Stock", {}, {}, false, {"ENTRY.FSL", "LOW.QBE", "BINS.DB", "ORDERS.DB", "PARTS.DB"}},
      {"Payroll", {}, {}, false, {"PAY.FSL", "STAFF.DB"}},
      {"Nobody", {}, {}, false, {}},
  };
  TableCursor cursor;
  ASSERT_TRUE(cursor.open(QStringLiteral("OBJTBL.DB")));
  for (const auto& c : cases) {
    SCOPED_TRACE((c.first.toString() + QLatin1Char(' ') + c.low.toString()).toStdString());
    ASSERT_TRUE(c.secondField ? cursor.setRange(c.first, c.low, c.high) : cursor.setRange(c.first));
    EXPECT_EQ(column(cursor, QStringLiteral("ObjName")), c.names);
    EXPECT_EQ(cursor.rangeCount().value(), c.names.size());
    QStringList paged;
    const auto rows = cursor.rangeRows(0, 100);
    ASSERT_TRUE(rows);
    for (const QVariantList& row : rows.value()) paged << row[2].toString();
    EXPECT_EQ(paged, c.names);
  }
  ASSERT_TRUE(cursor.clearRange());
  EXPECT_EQ(cursor.rangeCount().value(), 8);
  const auto page = cursor.rangeRows(2, 3).value();
  ASSERT_EQ(page.size(), 3);
  EXPECT_EQ(page[0][2].toString(), QStringLiteral("ENTRY.FSL"));
  EXPECT_EQ(page[2][2].toString(), QStringLiteral("BINS.DB"));
  // The fields asked for alone, in the order asked.
  const auto named = cursor.rangeRows(2, 3, {2, 0}).value();
  ASSERT_EQ(named.size(), 3);
  EXPECT_EQ(named[0], (QVariantList{QStringLiteral("ENTRY.FSL"), QStringLiteral("Stock")}));
  EXPECT_EQ(named[2][0].toString(), QStringLiteral("BINS.DB"));
  EXPECT_FALSE(cursor.rangeRows(0, 3, {9}));
}

TEST(TableCursor, RenamingEveryRowOfARangeVisitsEachOnce) {
  TempWorkDir dir;
  fillCatalogue();
  TableCursor cursor;
  ASSERT_TRUE(cursor.open(QStringLiteral("OBJTBL.DB")));
  ASSERT_TRUE(cursor.setRange(QStringLiteral("Stock")));
  cursor.edit();
  int visited = 0;
  for (cursor.home(); !cursor.eot() && visited < 20; cursor.nextRecord()) {
    ASSERT_TRUE(cursor.setField(QStringLiteral("Project"), QStringLiteral("Store")));
    ++visited;
  }
  ASSERT_TRUE(cursor.endEdit());
  EXPECT_EQ(visited, 5);
  EXPECT_EQ(cursor.rangeCount().value(), 0);
  ASSERT_TRUE(cursor.setRange(QStringLiteral("Store")));
  EXPECT_EQ(column(cursor, QStringLiteral("ObjName")),
            QStringList({"ENTRY.FSL", "LOW.QBE", "BINS.DB", "ORDERS.DB", "PARTS.DB"}));
  ASSERT_TRUE(cursor.setRange(QStringLiteral("Stocks")));
  EXPECT_EQ(cursor.rangeCount().value(), 1);
}

TEST(TableCursor, WalksAndRenamesLongRangesWhole) {
  TempWorkDir dir;
  TableCursor cursor;
  ASSERT_TRUE(cursor.open(QStringLiteral("OBJTBL.DB")));
  cursor.edit();
  QStringList expected;
  for (int i = 0; i < 57; ++i) {
    const QString name = QStringLiteral("F%1.DB").arg((i * 37) % 57, 3, 10, QLatin1Char('0'));
    ASSERT_TRUE(appendObject(cursor, QStringLiteral("Big"), kTables, name));
    ASSERT_TRUE(appendObject(cursor, QStringLiteral("Big2"), kTables, name));
    expected << name;
  }
  ASSERT_TRUE(cursor.endEdit());
  expected.sort();
  ASSERT_TRUE(cursor.setRange(QStringLiteral("Big")));
  EXPECT_EQ(column(cursor, QStringLiteral("ObjName")), expected);
  cursor.edit();
  QStringList renamed;
  for (cursor.home(); !cursor.eot() && renamed.size() < 200; cursor.nextRecord()) {
    renamed << cursor.field(QStringLiteral("ObjName")).toString();
    ASSERT_TRUE(cursor.setField(QStringLiteral("Project"), QStringLiteral("Aaa")));
  }
  ASSERT_TRUE(cursor.endEdit());
  EXPECT_EQ(renamed, expected);
  ASSERT_TRUE(cursor.setRange(QStringLiteral("Aaa")));
  EXPECT_EQ(cursor.rangeCount().value(), 57);
  ASSERT_TRUE(cursor.setRange(QStringLiteral("Big2")));
  EXPECT_EQ(cursor.rangeCount().value(), 57);
}

TEST(TableCursor, WalksARangeOfSeveralKindsPastManyRows) {
  TempWorkDir dir;
  TableCursor cursor;
  ASSERT_TRUE(cursor.open(QStringLiteral("OBJTBL.DB")));
  cursor.edit();
  QStringList expected;
  for (const char* kind : {"Tables", "Forms", "Reports", "Queries", "D-Tables"}) {
    for (int i = 0; i < 23; ++i) {
      const QString name =
          QStringLiteral("%1%2").arg(QLatin1String(kind)).arg(i, 2, 10, QLatin1Char('0'));
      ASSERT_TRUE(appendObject(cursor, QStringLiteral("P"), QString::fromLatin1(kind), name));
      ASSERT_TRUE(appendObject(cursor, QStringLiteral("Q"), QString::fromLatin1(kind), name));
      if (QByteArray(kind) == "Queries" || QByteArray(kind) == "Reports") expected << name;
    }
  }
  ASSERT_TRUE(cursor.endEdit());
  std::sort(expected.begin(), expected.end(), [](const QString& a, const QString& b) {
    return a.startsWith(QLatin1Char('Q')) != b.startsWith(QLatin1Char('Q'))
               ? a.startsWith(QLatin1Char('Q'))
               : a < b;
  });
  ASSERT_TRUE(
      cursor.setRange(QStringLiteral("P"), QStringLiteral("Queries"), QStringLiteral("Reports")));
  EXPECT_EQ(column(cursor, QStringLiteral("ObjName")), expected);
  // A row inserted outside the range does not lead the walk astray.
  cursor.edit();
  cursor.home();
  cursor.insertAfterRecord();
  cursor.setField(QStringLiteral("Project"), QStringLiteral("P"));
  cursor.setField(QStringLiteral("ObjType"), QStringLiteral("Forms"));
  cursor.setField(QStringLiteral("ObjName"), QStringLiteral("Zz"));
  QStringList walked;
  for (cursor.nextRecord(); !cursor.eot(); cursor.nextRecord())
    walked << cursor.field(QStringLiteral("ObjName")).toString();
  EXPECT_EQ(walked, expected);
  ASSERT_TRUE(cursor.endEdit());
}

TEST(TableCursor, LocateSearchesFromTheTopAndStaysPutOnAMiss) {
  TempWorkDir dir;
  TableCursor pics;
  ASSERT_TRUE(pics.open(QStringLiteral("pics.db")));
  const struct {
    const char* kind;
    bool found;
    const char* standsOn;
  } cases[] = {
      {"Reports", true, "Reports"},   {"Tables", true, "Tables"},    {"Macros", false, "Tables"},
      {"D-Tables", true, "D-Tables"}, {"tables", false, "D-Tables"}, {"Forms", true, "Forms"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(pics.locate(QStringLiteral("EXTENSION"), QString::fromLatin1(c.kind)), c.found);
    EXPECT_EQ(pics.field(QStringLiteral("Extension")).toString(), QString::fromLatin1(c.standsOn));
    EXPECT_FALSE(pics.field(QStringLiteral("picture")).toByteArray().isEmpty());
  }
}

TEST(TableCursor, NamesResolveWithoutRegardToCaseAndWithTheWorkPrefix) {
  TempWorkDir dir;
  const QString expected = QDir(dir.path()).filePath(QStringLiteral("PROINI.DB"));
  for (const char* name : {"PROINI.DB", "proini.db", ":WORK:PROINI.DB", ":work:ProIni.Db"}) {
    SCOPED_TRACE(name);
    auto resolved = host::resolveTable(QString::fromLatin1(name));
    ASSERT_TRUE(resolved) << resolved.status().message().toStdString();
    EXPECT_EQ(QFileInfo(*resolved).canonicalFilePath(), QFileInfo(expected).canonicalFilePath());
    TableCursor cursor;
    ASSERT_TRUE(cursor.open(QString::fromLatin1(name)));
    EXPECT_EQ(cursor.rangeCount().value(), 1);
    EXPECT_EQ(cursor.field(QStringLiteral("currentproject")), QVariant(QString()));
  }
  for (const char* name : {"PROINI", "NOSUCH.DB", ":WORK:", ""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(host::resolveTable(QString::fromLatin1(name)).status().code(),
              Status::Code::NotFound);
    TableCursor cursor;
    EXPECT_FALSE(cursor.open(QString::fromLatin1(name)));
    EXPECT_FALSE(cursor.isOpen());
  }
}

TEST(TableCursor, TwoCursorsSeeEachOthersPostsAtTheNextRange) {
  TempWorkDir dir;
  TableCursor list;
  TableCursor writer;
  ASSERT_TRUE(list.open(QStringLiteral("OBJTBL.DB")));
  ASSERT_TRUE(writer.open(QStringLiteral("objtbl.db")));
  ASSERT_TRUE(list.setRange(QStringLiteral("Stock"), kTables, kTables));
  EXPECT_TRUE(list.eot());
  writer.edit();
  ASSERT_TRUE(appendObject(writer, QStringLiteral("Stock"), kTables, QStringLiteral("B.DB")));
  ASSERT_TRUE(appendObject(writer, QStringLiteral("Stock"), kTables, QStringLiteral("A.DB")));
  ASSERT_TRUE(writer.endEdit());
  ASSERT_TRUE(list.setRange(QStringLiteral("Stock"), kTables, kTables));
  EXPECT_EQ(column(list, QStringLiteral("ObjName")), QStringList({"A.DB", "B.DB"}));

  // A change to the row ahead shows at the next move, even mid-walk.
  ASSERT_TRUE(list.home());
  ASSERT_EQ(list.field(QStringLiteral("ObjName")).toString(), QStringLiteral("A.DB"));
  ASSERT_TRUE(writer.setRange(QStringLiteral("Stock"), kTables, kTables));
  writer.edit();
  ASSERT_TRUE(writer.nextRecord());
  ASSERT_TRUE(writer.setField(QStringLiteral("ObjDesc"), QStringLiteral("changed")));
  ASSERT_TRUE(writer.endEdit());
  ASSERT_TRUE(list.nextRecord());
  EXPECT_EQ(list.field(QStringLiteral("ObjDesc")).toString(), QStringLiteral("changed"));

  // And back: a rename through the list's cursor shows in the writer's.
  ASSERT_TRUE(list.setRange(QStringLiteral("Stock")));
  list.edit();
  for (list.home(); !list.eot(); list.nextRecord())
    list.setField(QStringLiteral("Project"), QStringLiteral("Depot"));
  ASSERT_TRUE(list.endEdit());
  ASSERT_TRUE(writer.setRange(QStringLiteral("Depot")));
  EXPECT_EQ(writer.rangeCount().value(), 2);
}

TEST(TableCursor, AnUnkeyedTableKeepsRowsInTheOrderTheyWereAppended) {
  TempWorkDir dir;
  TableCursor cursor;
  ASSERT_TRUE(cursor.open(QStringLiteral("PROJLIST.DB")));
  cursor.edit();
  for (const char* name : {"Zeta", "Alpha", "Mid", "Alpha"}) {
    cursor.end();
    cursor.insertAfterRecord();
    cursor.setField(QStringLiteral("Project"), QString::fromLatin1(name));
  }
  ASSERT_TRUE(cursor.endEdit());
  EXPECT_EQ(tableColumn(QStringLiteral("projlist.db"), QStringLiteral("Project")),
            QStringList({"Zeta", "Alpha", "Mid", "Alpha"}));
}

TEST(TableCursor, MovesAndEditsAnswerWhatHappened) {
  TempWorkDir dir;
  fillCatalogue();
  TableCursor cursor;
  ASSERT_TRUE(cursor.open(QStringLiteral("OBJTBL.DB")));
  EXPECT_EQ(cursor.setField(QStringLiteral("ObjDesc"), QStringLiteral("x")).code(),
            Status::Code::Invalid)
      << "assignment needs edit mode";
  EXPECT_EQ(cursor.insertAfterRecord().code(), Status::Code::Invalid);
  cursor.edit();
  EXPECT_EQ(cursor.setField(QStringLiteral("NoSuchField"), 1).code(), Status::Code::NotFound);
  EXPECT_FALSE(cursor.field(QStringLiteral("NoSuchField")).isValid());

  // An inserted row that is never filled in leaves nothing behind.
  cursor.end();
  cursor.insertAfterRecord();
  ASSERT_TRUE(cursor.endEdit());
  EXPECT_EQ(cursor.rangeCount().value(), 8);

  ASSERT_TRUE(cursor.setRange(QStringLiteral("Payroll")));
  EXPECT_TRUE(cursor.nextRecord());
  EXPECT_FALSE(cursor.eot());
  EXPECT_TRUE(cursor.nextRecord()) << "moving past the last row is no failure";
  EXPECT_TRUE(cursor.eot());
  EXPECT_TRUE(cursor.nextRecord());
  EXPECT_TRUE(cursor.eot());
  EXPECT_FALSE(cursor.field(QStringLiteral("ObjName")).isValid());

  // A row discarded by the destructor is not posted.
  {
    TableCursor discarding;
    ASSERT_TRUE(discarding.open(QStringLiteral("OBJTBL.DB")));
    discarding.edit();
    discarding.end();
    discarding.insertAfterRecord();
    discarding.setField(QStringLiteral("Project"), QStringLiteral("Lost"));
  }
  ASSERT_TRUE(cursor.setRange(QStringLiteral("Lost")));
  EXPECT_EQ(cursor.rangeCount().value(), 0);

  // close() posts it.
  TableCursor closing;
  ASSERT_TRUE(closing.open(QStringLiteral("OBJTBL.DB")));
  closing.edit();
  closing.insertAfterRecord();
  closing.setField(QStringLiteral("Project"), QStringLiteral("Kept"));
  ASSERT_TRUE(closing.close());
  ASSERT_TRUE(cursor.setRange(QStringLiteral("Kept")));
  EXPECT_EQ(cursor.rangeCount().value(), 1);

  // deleteRecord stands on the row that followed.
  ASSERT_TRUE(cursor.setRange(QStringLiteral("Stock"), kTables, kTables));
  cursor.edit();
  ASSERT_TRUE(cursor.deleteRecord());
  EXPECT_EQ(cursor.field(QStringLiteral("ObjName")).toString(), QStringLiteral("ORDERS.DB"));
  ASSERT_TRUE(cursor.endEdit());
  EXPECT_EQ(column(cursor, QStringLiteral("ObjName")), QStringList({"ORDERS.DB", "PARTS.DB"}));
}

TEST(TableCursor, ChangingAKeyToOneTheTableHoldsIsRefusedAndTheRowKeepsItsValues) {
  TempWorkDir dir;
  fillCatalogue();
  TableCursor cursor;
  ASSERT_TRUE(cursor.open(QStringLiteral("OBJTBL.DB")));
  ASSERT_TRUE(cursor.setRange(QStringLiteral("Stock"), kTables, kTables));
  cursor.edit();
  ASSERT_EQ(cursor.field(QStringLiteral("ObjName")).toString(), QStringLiteral("BINS.DB"));
  cursor.setField(QStringLiteral("ObjName"), QStringLiteral("PARTS.DB"));
  EXPECT_EQ(cursor.nextRecord().code(), Status::Code::KeyViolation);
  EXPECT_EQ(cursor.field(QStringLiteral("ObjName")).toString(), QStringLiteral("ORDERS.DB"));
  cursor.endEdit();
  EXPECT_EQ(column(cursor, QStringLiteral("ObjName")),
            QStringList({"BINS.DB", "ORDERS.DB", "PARTS.DB"}));
}

}  // namespace

// A key field left blank is stored as NULL, which sorts first: walking on
// from such a row after a post must still reach the rows after it.
TEST(TableCursor, WalksOnFromARowWithABlankKeyField) {
  TempWorkDir dir;
  const QString path = QDir::current().filePath(QStringLiteral("BLANKKEY.DB"));
  ASSERT_TRUE(host::createTable(path, {QStringLiteral("BLANKKEY.DB"),
                                       {{QStringLiteral("N"), host::FieldType::Long, 0},
                                        {QStringLiteral("G"), host::FieldType::Alpha, 8}},
                                       1}));
  TableCursor cursor;
  ASSERT_TRUE(cursor.open(QStringLiteral("BLANKKEY.DB")));
  cursor.edit();
  for (const QVariant& n : {QVariant(2), QVariant(), QVariant(1)}) {
    ASSERT_TRUE(cursor.insertAfterRecord());
    ASSERT_TRUE(cursor.setField(QStringLiteral("N"), n));
  }
  ASSERT_TRUE(cursor.home());
  QStringList seen;
  while (!cursor.eot()) {
    seen << cursor.field(QStringLiteral("N")).toString();
    ASSERT_TRUE(cursor.setField(QStringLiteral("G"), QStringLiteral("seen")));
    ASSERT_TRUE(cursor.nextRecord());
  }
  EXPECT_EQ(seen, QStringList({"", "1", "2"}));
}
