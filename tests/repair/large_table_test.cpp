// Tables large enough that verify and repair check their records in many
// batches on several threads: what they find, and in which order, must be
// what one pass over the records in the table's order finds.
#include <gtest/gtest.h>

#include <QDate>
#include <QTemporaryDir>
#include <atomic>
#include <memory>
#include <utility>

#include "paradox/paradox_repair.h"
#include "paradox/paradox_verify.h"
#include "paradox/paradox_writer.h"
#include "tests/repair/damaged_tables.h"
#include "tests/support/file_bytes.h"

namespace {

using host::paradox::VerifyReport;

// Keyed on Id; no blob field, so nothing keeps the checks on one thread.
constexpr int kRecordSize = 29;
constexpr int kIdOffset = 0;
constexpr int kNameOffset = 4;
constexpr int kNameSize = 12;
constexpr int kRowBornOffset = 16;
constexpr int kMemberOffset = 28;
// 4 KB blocks of 141 records: 426 blocks, some 1.7 MB.
constexpr int kRows = 60000;

QString writeRows(
    const QString& dir, int rows, const std::function<QString(int)>& name = [](int i) {
      return QStringLiteral("name %1").arg(i);
    }) {
  const host::TableDef def{"rows.db",
                           {{"Id", host::FieldType::Long, 0},
                            {"Name", host::FieldType::Alpha, kNameSize},
                            {"Born", host::FieldType::Date, 0},
                            {"Paid", host::FieldType::Money, 0},
                            {"Member", host::FieldType::Logical, 0}},
                           1};
  QList<QVariantList> values;
  for (int i = 1; i <= rows; ++i)
    values << QVariantList{i, name(i), QDate(1950, 1, 1).addDays(i % 20000), i / 4.0, i % 2 == 0};
  const QString path = dir + "/rows.db";
  return host::paradox::writeTable(path, def, values) ? path : QString();
}

int perBlock(const QByteArray& table) { return (blockSize(table) - 6) / kRecordSize; }

qint64 at(const QByteArray& table, int index) {
  return recordOffset(table, index, kRecordSize, perBlock(table));
}

// The findings of the table's own records, as text, in the order given.
QStringList recordFindings(const VerifyReport& report) {
  QStringList lines;
  for (const auto& finding : report.findings.kept())
    if (finding.file == "rows.db" && finding.record > 0) lines << finding.text();
  return lines;
}

QString where(const QByteArray& table, int index) {
  return QStringLiteral("rows.db, block %1, record %2")
      .arg(index / perBlock(table) + 1)
      .arg(index + 1);
}

// Passes reads on from several threads, counting the block heads and the
// whole blocks read (past the header).
class CountedParallelReads : public host::paradox::ByteSource {
 public:
  CountedParallelReads(std::unique_ptr<host::paradox::ByteSource> inner, qint64 headerSize,
                       qint64 blockSize)
      : m_inner(std::move(inner)), m_headerSize(headerSize), m_blockSize(blockSize) {}
  qint64 size() const override { return m_inner->size(); }
  bool readsInParallel() const override { return true; }
  bool read(qint64 offset, char* buffer, qint64 length) override {
    if (offset >= m_headerSize && length == 6) ++heads;
    if (offset >= m_headerSize && length == m_blockSize) ++blocks;
    return m_inner->read(offset, buffer, length);
  }
  std::atomic<int> heads = 0;
  std::atomic<int> blocks = 0;

 private:
  std::unique_ptr<host::paradox::ByteSource> m_inner;
  qint64 m_headerSize;
  qint64 m_blockSize;
};

}  // namespace

// The walk reads each block's head; the threads that check the records read
// each whole block once.
TEST(LargeTable, IsVerifiedWithOneReadOfEachWholeBlock) {
  QTemporaryDir dir;
  const QString table = writeRows(dir.path(), kRows);
  ASSERT_FALSE(table.isEmpty());
  const QByteArray bytes = readFile(table);
  auto sources = host::paradox::openTableSources(table);
  ASSERT_TRUE(sources);
  auto counted = std::make_unique<CountedParallelReads>(std::move(sources->table),
                                                        headerSize(bytes), blockSize(bytes));
  CountedParallelReads& reads = *counted;
  sources->table = std::move(counted);
  const VerifyReport report = host::paradox::verifyTable(*sources);
  EXPECT_TRUE(report.sound());
  EXPECT_EQ(report.blocks, (kRows + perBlock(bytes) - 1) / perBlock(bytes));
  EXPECT_EQ(reads.heads, report.blocks);
  EXPECT_EQ(reads.blocks, report.blocks);
}

TEST(LargeTable, FindingsComeInTheOrderOfTheRecordsAcrossBatches) {
  QTemporaryDir dir;
  const QString table = writeRows(dir.path(), kRows);
  ASSERT_FALSE(table.isEmpty());
  QByteArray bytes = readFile(table);
  ASSERT_EQ(perBlock(bytes), 141);
  // The first record of block 129, where a batch of the checks starts
  // (they take 64 or 128 blocks at a time): an impossible date and the key
  // of the record before.
  const int first = 128 * perBlock(bytes);
  // Two keys swapped in a later batch, and a bad logical in the last record.
  const int swapped = 256 * perBlock(bytes) + 5;
  const int last = kRows - 1;
  patchFile(table, [&](QByteArray& b) {
    b.replace(at(b, first) + kRowBornOffset, 4, QByteArray("\x80\x98\x96\x7F", 4));
    b.replace(at(b, first) + kIdOffset, 4, b.mid(at(b, first - 1) + kIdOffset, 4));
    const QByteArray one = b.mid(at(b, swapped) + kIdOffset, 4);
    b.replace(at(b, swapped) + kIdOffset, 4, b.mid(at(b, swapped + 1) + kIdOffset, 4));
    b.replace(at(b, swapped + 1) + kIdOffset, 4, one);
    b[at(b, last) + kMemberOffset] = char(0x55);
  });
  bytes = readFile(table);

  const VerifyReport report = host::paradox::verifyTable(table);
  EXPECT_EQ(report.records, kRows);
  EXPECT_EQ(recordFindings(report),
            (QStringList{
                where(bytes, first) + ", field Born: it holds an impossible date (day 9999999)",
                where(bytes, first) + ": its key repeats the previous record's",
                where(bytes, swapped + 1) + ": its key sorts before the previous record's",
                where(bytes, last) + ", field Member: it holds 85, which is neither true nor false",
            }));
}

TEST(LargeTable, ARecordBadFarIntoASoundLookingTableIsRepairedTheLongWay) {
  QTemporaryDir dir;
  const QString table = writeRows(dir.path(), kRows);
  ASSERT_FALSE(table.isEmpty());
  const QByteArray clean = readFile(table);
  const int bad = 300 * perBlock(clean) + 7;
  patchFile(table, [&](QByteArray& b) {
    b.replace(at(b, bad) + kRowBornOffset, 4, QByteArray("\x80\x98\x96\x7F", 4));
  });

  host::paradox::RepairOptions options;
  options.output = dir.filePath("out.db");
  auto repaired = host::paradox::repairTable(table, options);
  ASSERT_TRUE(repaired) << repaired.status().message().toStdString();
  EXPECT_EQ(repaired->whole, kRows - 1);
  EXPECT_EQ(repaired->changed, 1);
  EXPECT_TRUE(repaired->lines.contains(
      QStringLiteral("record %1 (block %2): field Born left blank: it holds an impossible date "
                     "(day 9999999)")
          .arg(bad + 1)
          .arg(bad / perBlock(clean) + 1)))
      << repaired->lines.join('\n').toStdString();
  EXPECT_TRUE(host::paradox::verifyTable(options.output).sound());
}

// Text of every length, with bytes left past its end: a sound table is
// copied into its own bytes but for those, zeroed as the writer writes text.
TEST(LargeTable, ASoundTableIsCopiedWithWhatLiesPastEachTextZeroed) {
  QTemporaryDir dir;
  auto name = [](int i) { return QString(i % (kNameSize + 1), QChar('a' + i % 26)); };
  const QString table = writeRows(dir.path(), kRows, name);
  ASSERT_FALSE(table.isEmpty());
  const QByteArray clean = readFile(table);
  patchFile(table, [&](QByteArray& b) {
    for (int i = 0; i < kRows; ++i) {
      const int length = (i + 1) % (kNameSize + 1);
      for (int j = length + 1; j < kNameSize; ++j) b[at(b, i) + kNameOffset + j] = 'x';
    }
  });
  ASSERT_NE(readFile(table), clean);
  ASSERT_TRUE(host::paradox::verifyTable(table).sound());

  host::paradox::RepairOptions options;
  options.output = dir.filePath("out.db");
  auto repaired = host::paradox::repairTable(table, options);
  ASSERT_TRUE(repaired) << repaired.status().message().toStdString();
  EXPECT_EQ(repaired->whole, kRows);
  EXPECT_EQ(readFile(options.output), clean);
}

// A byte code page 1252 lacks, at every place of every length of text:
// a finding where it lies inside the text, none where it lies past its end.
TEST(LargeTable, TextIsHeldToItsCodePageUpToItsEndWhereverTheByteLies) {
  QTemporaryDir dir;
  auto name = [](int i) { return QString(i % (kNameSize + 1), QChar('a')); };
  const QString table = writeRows(dir.path(), kRows, name);
  ASSERT_FALSE(table.isEmpty());
  const QByteArray clean = readFile(table);
  QStringList expected;
  patchFile(table, [&](QByteArray& b) {
    // The first 156 rows take each length of text with each place once.
    for (int i = 0; i < (kNameSize + 1) * kNameSize; ++i) {
      const int length = (i + 1) % (kNameSize + 1);
      const int place = i / (kNameSize + 1);
      b[at(b, i) + kNameOffset + place] = '\x81';
      if (place <= length)  // at the end, it takes the end's place
        expected << where(clean, i) +
                        ", field Name: its text holds bytes that code page 1252 does not have";
    }
  });
  EXPECT_EQ(recordFindings(host::paradox::verifyTable(table)), expected);
}
