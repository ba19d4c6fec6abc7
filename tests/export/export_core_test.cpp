#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "host/export/exact_text.h"
#include "host/export/export_rows.h"

using host::FieldDef;
using host::FieldType;
using host::Status;
namespace ex = host::exporting;

namespace {

// Rows made on demand, one of which may fail to read.
class MadeTable : public host::ForeignTable {
 public:
  MadeTable(qint64 rows, qint64 failingRow = -1) : m_rows(rows), m_failingRow(failingRow) {
    m_def.name = QStringLiteral("MADE.DB");
    m_def.fields = {{QStringLiteral("N"), FieldType::Long, 0},
                    {QStringLiteral("Name"), FieldType::Alpha, 20}};
    m_def.keyFields = 1;
  }
  const host::TableDef& definition() const override { return m_def; }
  const host::ForeignTableInfo& info() const override { return m_info; }
  qint64 rowCount() const override { return m_rows; }
  host::Result<QVariantList> row(qint64 index) override {
    if (index == m_failingRow)
      return Status::error(Status::Code::Damaged, QStringLiteral("block 7 is damaged"));
    return QVariantList{int(index), QStringLiteral("row %1").arg(index)};
  }

 private:
  host::TableDef m_def;
  host::ForeignTableInfo m_info;
  qint64 m_rows;
  qint64 m_failingRow;
};

ex::TableShape shapeOf(const host::ForeignTable& table, const QString& name) {
  return {name, table.definition(), {}};
}

const ex::Format kFormats[] = {ex::Format::Csv, ex::Format::Sqlite, ex::Format::Xlsx,
                               ex::Format::Json};

}  // namespace

TEST(Export, ACancelledExportLeavesNothingBehind) {
  for (ex::Format format : kFormats) {
    SCOPED_TRACE(ex::extensionOf(format).toStdString());
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out") + ex::extensionOf(format));
    {
      auto target = ex::openTarget(format, out, true);
      ASSERT_TRUE(target) << target.status().message().toStdString();
      MadeTable table(20000);
      int calls = 0;
      const Status done = ex::exportRows(table, shapeOf(table, "MADE"), **target,
                                         [&](qint64, qint64) { return ++calls < 3; });
      EXPECT_EQ(done.code(), Status::Code::Cancelled);
    }
    EXPECT_TRUE(QDir(dir.path())
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
  }
}

TEST(Export, ATableThatFailsPartWayIsDroppedAndTheOthersKept) {
  for (ex::Format format : kFormats) {
    SCOPED_TRACE(ex::extensionOf(format).toStdString());
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("all"));
    auto target = ex::openTarget(format, out, false);
    ASSERT_TRUE(target);
    MadeTable good(10);
    MadeTable bad(9000, 8000);
    MadeTable after(3);
    EXPECT_TRUE(ex::exportRows(good, shapeOf(good, "good"), **target));
    const Status failed = ex::exportRows(bad, shapeOf(bad, "bad"), **target);
    EXPECT_EQ(failed.code(), Status::Code::Damaged);
    EXPECT_TRUE(failed.message().contains("record 8001")) << failed.message().toStdString();
    EXPECT_TRUE(ex::exportRows(after, shapeOf(after, "after"), **target));
    ASSERT_TRUE((*target)->commit());
    if (!ex::holdsManyTables(format)) {
      const QString ext = ex::extensionOf(format);
      EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden),
                QStringList({"after" + ext, "good" + ext}));
    } else {
      EXPECT_TRUE(QFile::exists(out));
      EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList("all"));
    }
  }
}

TEST(Export, RowsMadeOnSeveralThreadsComeOutInOrderAndFailuresLeaveNothing) {
  constexpr qint64 kRows = 250000;
  for (ex::Format format : {ex::Format::Csv, ex::Format::Json}) {
    SCOPED_TRACE(ex::extensionOf(format).toStdString());
    QTemporaryDir dir;
    auto exportWith = [&](const QString& name, int threads, qint64 failingRow,
                          const ex::Progress& progress) {
      auto target = ex::openTarget(format, dir.filePath(name), true);
      EXPECT_TRUE(target);
      int opened = 0;
      Status done = ex::exportRows(
          [&]() -> host::Result<std::unique_ptr<host::ForeignTable>> {
            ++opened;
            return std::unique_ptr<host::ForeignTable>(
                std::make_unique<MadeTable>(kRows, failingRow));
          },
          {"MADE", MadeTable(0).definition(), {}}, **target, progress, threads);
      if (done) done = (*target)->commit();
      EXPECT_EQ(opened > 1, threads > 1);
      return done;
    };
    ASSERT_TRUE(exportWith("one", 1, -1, {}));
    ASSERT_TRUE(exportWith("four", 4, -1, {}));
    QFile one(dir.filePath("one"));
    QFile four(dir.filePath("four"));
    ASSERT_TRUE(one.open(QIODevice::ReadOnly) && four.open(QIODevice::ReadOnly));
    EXPECT_EQ(four.size(), one.size());
    EXPECT_TRUE(four.readAll() == one.readAll());

    const Status failed = exportWith("failed", 4, 170001, {});
    EXPECT_EQ(failed.code(), Status::Code::Damaged);
    EXPECT_TRUE(failed.message().contains("record 170002")) << failed.message().toStdString();
    int calls = 0;
    const Status cancelled =
        exportWith("cancelled", 4, -1, [&](qint64, qint64) { return ++calls < 5; });
    EXPECT_EQ(cancelled.code(), Status::Code::Cancelled);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"four", "one"}));
  }
}

// One Alpha column whose rows are "a", NULL and empty text.
class OneColumn : public host::ForeignTable {
 public:
  OneColumn() { m_def.fields = {{QStringLiteral("Name"), FieldType::Alpha, 10}}; }
  const host::TableDef& definition() const override { return m_def; }
  const host::ForeignTableInfo& info() const override { return m_info; }
  qint64 rowCount() const override { return 3; }
  host::Result<QVariantList> row(qint64 index) override {
    const QVariant values[] = {QStringLiteral("a"), QVariant(), QString("")};
    return QVariantList{values[index]};
  }

 private:
  host::TableDef m_def;
  host::ForeignTableInfo m_info;
};

TEST(Export, ARowOfOneNullIsNoEmptyLineInCsv) {
  // CSV readers skip an empty line, and the row with it.
  for (int codePage : {0, 1252}) {
    SCOPED_TRACE(codePage);
    QTemporaryDir dir;
    const QString out = dir.filePath("one.csv");
    ex::CsvOptions csv;
    csv.codePage = codePage;
    auto target = ex::openTarget(ex::Format::Csv, out, true, csv);
    ASSERT_TRUE(target) << target.status().message().toStdString();
    OneColumn table;
    ASSERT_TRUE(ex::exportRows(table, shapeOf(table, "ONE"), **target));
    ASSERT_TRUE((*target)->commit());
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("Name\r\na\r\n\"\"\r\n\"\"\r\n"));
  }
}

TEST(Export, ValuesAreWrittenAsExactText) {
  struct Case {
    const char* name;
    FieldType type;
    QVariant value;
    const char* text;
  } cases[] = {
      {"null", FieldType::Long, QVariant(), ""},
      {"negative", FieldType::Long, -2147483647, "-2147483647"},
      {"text", FieldType::Alpha, QStringLiteral("Währung"), "Währung"},
      {"date", FieldType::Date, QDate(1999, 12, 31), "1999-12-31"},
      {"time", FieldType::Time, QTime(9, 5, 7), "09:05:07"},
      {"time with ms", FieldType::Time, QTime(9, 5, 7, 250), "09:05:07.250"},
      {"timestamp", FieldType::Timestamp, QDateTime(QDate(2003, 6, 10), QTime(11, 11, 11)),
       "2003-06-10T11:11:11"},
      {"number shortest", FieldType::Number, 0.1, "0.1"},
      {"number whole", FieldType::Number, 19.68503937007874, "19.68503937007874"},
      {"money", FieldType::Money, -1234.5, "-1234.5"},
      {"bcd as stored", FieldType::Bcd, QStringLiteral("0.12300000000000000000000000000000"),
       "0.12300000000000000000000000000000"},
      {"logical", FieldType::Logical, false, "false"},
      {"blob", FieldType::Binary, QByteArray("\x00\xff", 2), "AP8="},
      {"ole", FieldType::Ole, QByteArray("\xd0\xcf\x11\xe0", 4), "0M8R4A=="},
      {"graphic", FieldType::Graphic, QByteArray("BM\xff", 3), "Qk3/"},
      {"formatted memo", FieldType::FormattedMemo, QByteArray("\x01\x80", 2), "AYA="},
      {"bytes", FieldType::Bytes, QByteArray("\x00\xff", 2), "AP8="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ex::exactText(FieldDef{"F", c.type, 0}, c.value), QString::fromUtf8(c.text));
    QByteArray utf8("x");
    ex::appendExactUtf8(FieldDef{"F", c.type, 0}, c.value, utf8);
    EXPECT_EQ(utf8, QByteArray("x") + c.text);
  }
}
