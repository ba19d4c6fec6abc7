#include "paradox/paradox_writer.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "paradox/byte_source.h"
#include "paradox/foreign_table.h"
#include "paradox/src/primary_index.h"
#include "tests/paradox/pxlib_oracle.h"

using host::FieldDef;
using host::FieldType;
using host::ForeignTable;
using host::Status;
using host::TableDef;
namespace px = host::paradox;

namespace {

QByteArray pngImage() {
  QImage image(16, 8, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

TableDef everyType() {
  return {"every.db",
          {{"Code", FieldType::Long, 0},
           {"Name", FieldType::Alpha, 20},
           {"Amount", FieldType::Number, 0},
           {"Price", FieldType::Money, 0},
           {"Count", FieldType::Short, 0},
           {"Serial", FieldType::AutoInc, 0},
           {"Exact", FieldType::Bcd, 4},
           {"Day", FieldType::Date, 0},
           {"At", FieldType::Time, 0},
           {"Stamp", FieldType::Timestamp, 0},
           {"Done", FieldType::Logical, 0},
           {"Notes", FieldType::Memo, 10},
           {"Rich", FieldType::FormattedMemo, 0},
           {"Data", FieldType::Binary, 0},
           {"Picture", FieldType::Graphic, 0},
           {"Tag", FieldType::Bytes, 4}},
          1};
}

QList<QVariantList> everyTypeRows() {
  const QString longMemo = QString::fromUtf8("Größe ").repeated(2000);
  return {
      {30, QString::fromUtf8("Müller"), 1.5, 20.25, -7, QVariant(), QString("-12.5000"),
       QDate(1999, 12, 31), QTime(23, 59, 58), QDateTime(QDate(2003, 6, 10), QTime(11, 11, 11)),
       true, longMemo, QByteArray("{\\rtf1 x}"), QByteArray(5000, 'b'), pngImage(),
       QByteArray("\x01\x02\x03\x04", 4)},
      {10, QString("Short"), -0.25, QVariant(), 32767, QVariant(), QString("3.1416"),
       QDate(1, 1, 1), QTime(0, 0), QVariant(), false, QString("tiny"), QVariant(), QVariant(),
       QVariant(), QVariant()},
      {20, QVariant(), QVariant(), 0.0, QVariant(), 77, QVariant(), QVariant(), QVariant(),
       QVariant(), QVariant(), QVariant(), QVariant(), QByteArray("abc"), QVariant(), QVariant()},
  };
}

}  // namespace

TEST(ParadoxWriter, OurReaderReadsBackEveryTypeInKeyOrder) {
  QTemporaryDir dir;
  const QString path = dir.filePath("every.db");
  const QList<QVariantList> rows = everyTypeRows();
  ASSERT_TRUE(px::writeTable(path, everyType(), rows));
  auto t = ForeignTable::open(path);
  ASSERT_TRUE(t) << t.status().message().toStdString();
  EXPECT_EQ((*t)->info().version, "7.x");
  EXPECT_EQ((*t)->info().codePage, 1252);
  EXPECT_EQ((*t)->definition().keyFields, 1);
  const TableDef def = everyType();
  ASSERT_EQ((*t)->definition().fields.size(), def.fields.size());
  for (int f = 0; f < def.fields.size(); ++f) {
    EXPECT_EQ((*t)->definition().fields[f].name, def.fields[f].name);
    EXPECT_EQ((*t)->definition().fields[f].type, def.fields[f].type);
    EXPECT_EQ((*t)->definition().fields[f].width, def.fields[f].width) << f;
  }
  // Key order: 10, 20, 30; NULL AutoInc values numbered in that order.
  const int order[] = {1, 2, 0};
  ASSERT_EQ((*t)->rowCount(), 3);
  for (int r = 0; r < 3; ++r) {
    SCOPED_TRACE(r);
    auto row = (*t)->row(r);
    ASSERT_TRUE(row) << row.status().message().toStdString();
    QVariantList expected = rows[order[r]];
    if (!expected[5].isValid()) expected[5] = r == 0 ? 1 : 78;  // after the 77 given in row 20
    for (int f = 0; f < expected.size(); ++f) {
      SCOPED_TRACE(def.fields[f].name.toStdString());
      EXPECT_EQ((*row)[f].isValid(), expected[f].isValid());
      if (expected[f].isValid()) {
        EXPECT_EQ((*row)[f], expected[f]);
      }
    }
  }
}

TEST(ParadoxWriter, PxlibReadsTheSameStructureValuesAndIndex) {
  // An empty keyed table's index is its header alone: no blocks, no levels,
  // no entries, as an empty table is its header alone.
  const struct {
    const char* name;
    QList<QVariantList> rows;
    bool rowByRow;
    int indexEntries;
  } cases[] = {
      {"three rows of every type", everyTypeRows(), false, 1},
      {"no rows", {}, false, 0},
      {"no rows, written row by row", {}, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString path = dir.filePath("every.db");
    if (c.rowByRow) {
      auto writer = px::TableWriter::create(path, everyType());
      ASSERT_TRUE(writer) << writer.status().message().toStdString();
      for (const QVariantList& row : c.rows) ASSERT_TRUE((*writer)->append(row));
      ASSERT_TRUE((*writer)->finish());
    } else {
      ASSERT_TRUE(px::writeTable(path, everyType(), c.rows));
    }
    auto ours = ForeignTable::open(path);
    ASSERT_TRUE(ours) << ours.status().message().toStdString();
    ASSERT_EQ((*ours)->rowCount(), c.rows.size());
    auto theirs = PxTable::open(path, dir.filePath("every.mb"));
    ASSERT_TRUE(theirs);
    ASSERT_EQ(theirs->records(), c.rows.size());
    const QList<PxField> fields = theirs->fields();
    ASSERT_EQ(fields.size(), everyType().fields.size());
    for (int f = 0; f < fields.size(); ++f)
      EXPECT_EQ(QString::fromLatin1(fields[f].name), everyType().fields[f].name);
    for (int r = 0; r < c.rows.size(); ++r) {
      SCOPED_TRACE(r);
      const QVariantList row = (*ours)->row(r).value();
      for (int f = 0; f < fields.size(); ++f) {
        SCOPED_TRACE(fields[f].name.toStdString());
        const QVariant value = theirs->value(r, f);
        if (!row[f].isValid()) continue;  // pxlib reads NULLs of several types wrongly
        switch (everyType().fields[f].type) {
          case FieldType::Alpha:
          case FieldType::Memo:
            EXPECT_EQ(value.toByteArray(), row[f].toString().toLatin1());
            break;
          case FieldType::Number:
          case FieldType::Money:
          case FieldType::Short:
          case FieldType::Long:
          case FieldType::AutoInc:
          case FieldType::Logical:
            EXPECT_EQ(value.toDouble(), row[f].toDouble());
            break;
          case FieldType::Date:
            EXPECT_EQ(QDate::fromJulianDay(value.toInt() + 1721425), row[f].toDate());
            break;
          case FieldType::Time:
            EXPECT_EQ(value.toInt(), row[f].toTime().msecsSinceStartOfDay());
            break;
          case FieldType::Binary:
          case FieldType::FormattedMemo:
          case FieldType::Graphic:
            EXPECT_EQ(value.toByteArray(), row[f].toByteArray());
            break;
          default:
            break;
        }
      }
    }
    auto source = px::openFileSource(dir.filePath("every.px"));
    ASSERT_TRUE(source);
    auto index = px::readPrimaryIndex(**source, "every.px");
    ASSERT_TRUE(index) << index.status().message().toStdString();
    EXPECT_EQ(index->dataBlocks.size(), c.indexEntries);
    int entries = -1;
    QString why;
    ASSERT_TRUE(pxlibReadsPrimaryIndex(dir.filePath("every.px"), &entries, &why))
        << why.toStdString();
    EXPECT_EQ(entries, c.indexEntries);
  }
}

TEST(ParadoxWriter, AManyBlockTableGetsAnIndexOverEveryBlock) {
  QTemporaryDir dir;
  const QString path = dir.filePath("many.db");
  const TableDef def{"many.db", {{"Id", FieldType::Long, 0}, {"Text", FieldType::Alpha, 200}}, 1};
  auto writer = px::TableWriter::create(path, def);
  ASSERT_TRUE(writer) << writer.status().message().toStdString();
  const int count = 60000;  // about 3000 data blocks: a two-level index
  for (int i = 0; i < count; ++i) ASSERT_TRUE((*writer)->append({i * 2, QString("row %1").arg(i)}));
  ASSERT_TRUE((*writer)->finish());

  auto source = px::openFileSource(dir.filePath("many.px"));
  ASSERT_TRUE(source);
  auto index = px::readPrimaryIndex(**source, "many.px");
  ASSERT_TRUE(index) << index.status().message().toStdString();
  EXPECT_EQ(index->levels, 2);
  int rows = 0;
  for (const px::IndexEntry& e : index->dataBlocks) rows += e.rows;
  EXPECT_EQ(rows, count);
  EXPECT_TRUE(pxlibReadsPrimaryIndex(dir.filePath("many.px"), nullptr));

  auto t = ForeignTable::open(path);
  ASSERT_TRUE(t);
  ASSERT_EQ((*t)->rowCount(), count);
  for (qint64 i : {qint64(0), qint64(count / 2), qint64(count - 1)}) {
    EXPECT_EQ((*t)->row(i).value()[0], int(i * 2));
    EXPECT_EQ((*t)->row(i).value()[1], QString("row %1").arg(i));
  }
  auto theirs = PxTable::open(path);
  ASSERT_TRUE(theirs);
  EXPECT_EQ(theirs->records(), count);
  EXPECT_EQ(theirs->value(count - 1, 0), (count - 1) * 2);
}

// An index entry names its data block in 16 signed bits: a keyed table is
// full at 32,767 blocks, so that its index names every one.
TEST(ParadoxWriter, AKeyedTableIsFullWhenItsIndexCouldNameNoMoreBlocks) {
  QTemporaryDir dir;
  const QString path = dir.filePath("full.db");
  const TableDef def{
      "full.db",
      {{"Id", FieldType::Long, 0}, {"A", FieldType::Alpha, 255}, {"B", FieldType::Alpha, 255}},
      1};
  px::WriteOptions options;
  options.blockKb = 1;  // one 514-byte row to a block
  auto writer = px::TableWriter::create(path, def, options);
  ASSERT_TRUE(writer) << writer.status().message().toStdString();
  const int most = 32767;
  for (int i = 0; i < most; ++i) ASSERT_TRUE((*writer)->append({i, QString(), QString()}));
  EXPECT_EQ((*writer)->blockOfLastRow(), most);
  const Status refused = (*writer)->append({most, QString(), QString()});
  EXPECT_EQ(refused.code(), Status::Code::TooLong);
  EXPECT_EQ(refused.message(), "full.db is full.");
  ASSERT_TRUE((*writer)->finish());

  auto source = px::openFileSource(dir.filePath("full.px"));
  ASSERT_TRUE(source);
  auto index = px::readPrimaryIndex(**source, "full.px");
  ASSERT_TRUE(index) << index.status().message().toStdString();
  ASSERT_EQ(index->dataBlocks.size(), most);
  EXPECT_EQ(index->dataBlocks.last().block, most);
  auto t = ForeignTable::open(path);
  ASSERT_TRUE(t);
  ASSERT_EQ((*t)->rowCount(), most);
  EXPECT_EQ((*t)->row(most - 1).value()[0], most - 1);
}

TEST(ParadoxWriter, BlocksOfTheSizeAskedHoldMoreRowsEach) {
  QTemporaryDir dir;
  const TableDef def{"big.db", {{"Id", FieldType::Number, 0}, {"Text", FieldType::Alpha, 60}}, 1};
  for (const auto& [kb, version] : {std::pair{32, 12}, std::pair{4, 3}}) {
    SCOPED_TRACE(kb);
    const QString path = dir.filePath(QString("big%1.db").arg(kb));
    px::WriteOptions options;
    options.blockKb = 32;  // more than a 3.0 table's blocks take
    options.version = quint8(version);
    auto writer = px::TableWriter::create(path, def, options);
    ASSERT_TRUE(writer) << writer.status().message().toStdString();
    const int count = 3000;
    for (int i = 0; i < count; ++i)
      ASSERT_TRUE((*writer)->append({double(i), QString("row %1").arg(i)}));
    ASSERT_TRUE((*writer)->finish());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray header = file.read(6);
    EXPECT_EQ(int(quint8(header[5])), kb);
    auto theirs = PxTable::open(path);
    ASSERT_TRUE(theirs);
    EXPECT_EQ(theirs->records(), count);
    EXPECT_EQ(theirs->value(count - 1, 0), double(count - 1));
  }
}

TEST(ParadoxWriter, RefusesWhatItCannotWriteAndLeavesNothingBehind) {
  struct Case {
    const char* name;
    TableDef def;
    QList<QVariantList> rows;
    Status::Code code;
  };
  const TableDef keyed{"t.db", {{"Id", FieldType::Long, 0}, {"Name", FieldType::Alpha, 5}}, 1};
  const Case cases[] = {
      {"text too long", keyed, {{1, QString("toolong")}}, Status::Code::TooLong},
      {"repeated key", keyed, {{1, QString("a")}, {1, QString("b")}}, Status::Code::KeyViolation},
      {"not a number", keyed, {{QString("x"), QString("a")}}, Status::Code::Invalid},
      {"alpha without size",
       {"t.db", {{"A", FieldType::Alpha, 0}}, 0},
       {},
       Status::Code::Unsupported},
      {"bcd decimals", {"t.db", {{"A", FieldType::Bcd, 33}}, 0}, {}, Status::Code::Unsupported},
      {"memo key", {"t.db", {{"A", FieldType::Memo, 10}}, 1}, {}, Status::Code::Unsupported},
      {"repeated name",
       {"t.db", {{"A", FieldType::Long, 0}, {"a", FieldType::Long, 0}}, 0},
       {},
       Status::Code::Invalid},
      {"bcd too precise",
       {"t.db", {{"A", FieldType::Bcd, 1}}, 0},
       {{QString("1.25")}},
       Status::Code::Invalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const Status s = px::writeTable(dir.filePath("t.db"), c.def, c.rows);
    EXPECT_EQ(s.code(), c.code) << s.message().toStdString();
    EXPECT_FALSE(s.message().isEmpty());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
  }
  QTemporaryDir dir;
  QFile existing(dir.filePath("t.db"));
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.write("keep me");
  existing.close();
  EXPECT_EQ(px::writeTable(dir.filePath("t.db"), keyed, {}).code(), Status::Code::Invalid);
  ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
  EXPECT_EQ(existing.readAll(), "keep me");
}

TEST(ParadoxWriter, TheIncrementalWriterRefusesRowsOutOfKeyOrder) {
  QTemporaryDir dir;
  const TableDef def{"k.db", {{"Id", FieldType::Long, 0}}, 1};
  auto writer = px::TableWriter::create(dir.filePath("k.db"), def);
  ASSERT_TRUE(writer);
  ASSERT_TRUE((*writer)->append({5}));
  EXPECT_EQ((*writer)->append({3}).code(), Status::Code::Invalid);
  EXPECT_EQ((*writer)->append({5}).code(), Status::Code::KeyViolation);
  ASSERT_TRUE((*writer)->append({6}));
  ASSERT_TRUE((*writer)->finish());
  auto t = ForeignTable::open(dir.filePath("k.db"));
  ASSERT_TRUE(t);
  EXPECT_EQ((*t)->rowCount(), 2);
}

TEST(ParadoxWriter, AnAutoIncThatHasNoNumberLeftRefusesTheRow) {
  QTemporaryDir dir;
  const TableDef def{"a.db", {{"Serial", FieldType::AutoInc, 0}}, 0};
  auto writer = px::TableWriter::create(dir.filePath("a.db"), def);
  ASSERT_TRUE(writer);
  ASSERT_TRUE((*writer)->append({2147483647}));
  EXPECT_EQ((*writer)->append({QVariant()}).code(), Status::Code::TooLong);
  ASSERT_TRUE((*writer)->finish());
  auto t = ForeignTable::open(dir.filePath("a.db"));
  ASSERT_TRUE(t);
  EXPECT_EQ((*t)->rowCount(), 1);
}
