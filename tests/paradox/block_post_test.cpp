// Posts that touch few blocks are written in place, journalled, and leave a
// table that pxlib and our reader read as they would a whole rewrite; the
// rest still rewrites the table; an interrupted one is undone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>

#include "paradox/paradox_post.h"
#include "paradox/paradox_table.h"
#include "paradox/paradox_verify.h"
#include "paradox/paradox_writer.h"
#include "paradox/src/block_files.h"
#include "paradox/block_journal.h"
#include "paradox/paradox_values.h"
#include "tests/paradox/paradox_test_support.h"
#include "tests/paradox/post_test_support.h"
#include "tests/paradox/pxlib_oracle.h"
#include "tests/support/file_bytes.h"

namespace {

using host::FieldType;
using host::Status;
namespace px = host::paradox;
using Kind = px::RowChange::Kind;

// 52-byte records: 78 rows to a 4 KB block.
const host::TableDef kParts{"PARTS.DB",
                            {{"Id", FieldType::Long, 0},
                             {"Name", FieldType::Alpha, 20},
                             {"Notes", FieldType::Memo, 10},
                             {"Amount", FieldType::Money, 0}},
                            1};
constexpr int kPerBlock = 78;

QVariantList part(int id) {
  return {id, QStringLiteral("part %1").arg(id), id % 2 ? QVariant("n") : QVariant(), id * 1.5};
}

// Rows with ids 0, 10, 20 ...
QList<QVariantList> parts(int count) {
  QList<QVariantList> rows;
  for (int i = 0; i < count; ++i) rows << part(i * 10);
  return rows;
}

QList<QVariantList> rowsOf(const QString& path) {
  QList<QVariantList> rows;
  auto table = px::ParadoxTable::open(path);
  EXPECT_TRUE(table) << table.status().message().toStdString();
  if (!table) return rows;
  for (qint64 i = 0; i < (*table)->rowCount(); ++i) rows << (*table)->row(i).value();
  return rows;
}

// Our reader and pxlib read `expected`; the header, the blocks and the
// primary index agree with each other.
void expectReads(const QString& path, const QList<QVariantList>& expected) {
  const QList<QVariantList> ours = rowsOf(path);
  ASSERT_EQ(ours.size(), expected.size());
  for (int i = 0; i < ours.size(); ++i) ASSERT_EQ(ours[i], expected[i]) << "row " << i;
  const QString dir = QFileInfo(path).absolutePath();
  auto pxlib = PxTable::open(path, dir + "/PARTS.MB");
  ASSERT_TRUE(pxlib);
  ASSERT_EQ(pxlib->records(), expected.size());
  for (int i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(pxlib->value(i, 0).toInt(), expected[i][0].toInt()) << "row " << i;
    EXPECT_EQ(pxlib->value(i, 1).toByteArray(), expected[i][1].toString().toLatin1());
    EXPECT_EQ(pxlib->value(i, 3).toDouble(), expected[i][3].toDouble());
  }
  int entries = 0;
  QString why;
  EXPECT_TRUE(pxlibReadsPrimaryIndex(dir + "/PARTS.PX", &entries, &why)) << why.toStdString();
  const px::VerifyReport report = px::verifyTable(path);
  EXPECT_TRUE(report.sound()) << findingsOf(report);
  EXPECT_EQ(report.records, expected.size());
}

// `rows` after `c`, in key order.
QList<QVariantList> applied(QList<QVariantList> rows, const px::RowChange& c) {
  if (c.kind == Kind::Update) rows[c.row] = c.values;
  if (c.kind == Kind::Insert) rows << c.values;
  if (c.kind == Kind::Delete) rows.removeAt(c.row);
  std::stable_sort(rows.begin(), rows.end(), [](const QVariantList& a, const QVariantList& b) {
    return a[0].toInt() < b[0].toInt();
  });
  return rows;
}

TEST(BlockPost, ChangesThatStayInTheirBlocksAreWrittenInPlaceAndTheRestRewritten) {
  // 300 rows: blocks of rows 0-77, 78-155, 156-233 and 234-299; with 312
  // the last block is full too.
  const struct {
    const char* name;
    QList<px::RowChange> changes;
    bool inPlace;
    int rows = 300;
  } cases[] = {
      {"a name changed", {change(Kind::Update, 100, with(part(1000), 1, "renamed"))}, true},
      {"a key changed within its block",
       {change(Kind::Update, 100, with(part(1000), 0, 1005))},
       true},
      {"the first key of a block changed",
       {change(Kind::Update, 78, with(part(780), 0, 775))},
       true},
      {"a short memo set", {change(Kind::Update, 4, with(part(40), 2, "short"))}, true},
      {"a row added to the last block", {change(Kind::Insert, -1, part(5000))}, true},
      {"a row taken from a block", {change(Kind::Delete, 100)}, true},
      {"the first row of a block taken", {change(Kind::Delete, 156)}, true},
      {"the last row taken", {change(Kind::Delete, 299)}, true},
      {"the first row taken, then one put before all",
       {change(Kind::Delete, 0), change(Kind::Insert, -1, part(-5))},
       true},
      {"a key moved to another block",
       {change(Kind::Update, 100, with(part(1000), 0, 2505))},
       false},
      {"a key moved past its neighbour",
       {change(Kind::Update, 100, with(part(1000), 0, 1015))},
       false},
      {"a memo that needs the blob file",
       {change(Kind::Update, 4, with(part(40), 2, QString("long memo ").repeated(9)))},
       true},
      {"a row for a full block", {change(Kind::Insert, -1, part(1001))}, false},
      {"a row after all when the last block is full",
       {change(Kind::Insert, -1, part(5000)), change(Kind::Insert, -1, part(5010))},
       true,
       4 * kPerBlock},
      {"a row before all when the first block is full",
       {change(Kind::Insert, -1, part(-5))},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString path = dir.filePath("PARTS.DB");
    ASSERT_TRUE(px::writeTable(path, kParts, parts(c.rows)));
    const ino_t table = inodeOf(path), index = inodeOf(dir.filePath("PARTS.PX"));
    QList<QVariantList> expected = parts(c.rows);
    for (const px::RowChange& one : c.changes) {
      const Status posted = px::postChange(path, {}, one);
      ASSERT_TRUE(posted) << posted.message().toStdString();
      expected = applied(expected, one);
    }
    // A rewrite puts new files in place of the old.
    EXPECT_EQ(inodeOf(path) == table && inodeOf(dir.filePath("PARTS.PX")) == index, c.inPlace);
    expectReads(path, expected);
  }
}

// A header longer than the first 2 KB most headers fit in (many fields,
// long names) is read whole: the table opens, changes in place and reads
// back as pxlib reads it.
TEST(BlockPost, ATableWhoseHeaderPassesTwoKilobytesIsChangedInPlace) {
  host::TableDef wide{"MANY.DB", {{"Id", FieldType::Long, 0}}, 1};
  for (int i = 1; i < 120; ++i)
    wide.fields.append({QStringLiteral("Measurement%1").arg(i, 3, 10, QChar('0')),
                        FieldType::Short, 0});
  const auto row = [&](int id, int value) {
    QVariantList values{id};
    for (int i = 1; i < wide.fields.size(); ++i) values << value + i;
    return values;
  };
  QList<QVariantList> rows;
  for (int id = 0; id < 40; ++id) rows << row(id, id);
  QTemporaryDir dir;
  const QString path = dir.filePath("MANY.DB");
  ASSERT_TRUE(px::writeTable(path, wide, rows));
  ASSERT_GT(px::le16(readFile(path).constData() + 2), 2048);
  const ino_t table = inodeOf(path);
  rows[7] = row(7, 1000);
  const Status posted = px::postChange(path, {}, change(Kind::Update, 7, rows[7]));
  ASSERT_TRUE(posted) << posted.message().toStdString();
  EXPECT_EQ(inodeOf(path), table);
  auto back = px::ParadoxTable::open(path);
  ASSERT_TRUE(back) << back.status().message().toStdString();
  EXPECT_EQ((*back)->definition().fields.last().name, QStringLiteral("Measurement119"));
  ASSERT_EQ((*back)->rowCount(), rows.size());
  for (int i = 0; i < rows.size(); ++i) EXPECT_EQ((*back)->row(i).value(), rows[i]) << "row " << i;
  auto pxlib = PxTable::open(path);
  ASSERT_TRUE(pxlib);
  EXPECT_EQ(pxlib->records(), rows.size());
  EXPECT_EQ(pxlib->value(7, 119).toInt(), 1119);
  const px::VerifyReport report = px::verifyTable(path);
  EXPECT_TRUE(report.sound()) << findingsOf(report);
}

TEST(BlockPost, AChangedFirstKeyIsFollowedThroughEveryLevelOfTheIndex) {
  // 257 data blocks: more than one 2 KB index block holds (204 entries), so
  // the index has two levels, and block 205 is the first of the second
  // index block: its first key is also the root's second.
  QList<QVariantList> rows = parts(257 * kPerBlock);
  QTemporaryDir dir, fresh;
  const QString path = dir.filePath("PARTS.DB");
  ASSERT_TRUE(px::writeTable(path, kParts, rows));
  const int row = 204 * kPerBlock;
  const px::RowChange moved = change(Kind::Update, row, with(rows[row], 0, row * 10 - 5));
  ASSERT_TRUE(px::postChange(path, {}, moved));
  rows = applied(rows, moved);
  // As the writer lays out the same rows, byte for byte past the header.
  ASSERT_TRUE(px::writeTable(fresh.filePath("PARTS.DB"), kParts, rows));
  EXPECT_EQ(readFile(dir.filePath("PARTS.PX")), readFile(fresh.filePath("PARTS.PX")));
  EXPECT_EQ(readFile(path).mid(0x800), readFile(fresh.filePath("PARTS.DB")).mid(0x800));
  const ino_t table = inodeOf(path);
  const px::RowChange taken = change(Kind::Delete, row);
  ASSERT_TRUE(px::postChange(path, {}, taken));
  EXPECT_EQ(inodeOf(path), table);
  expectReads(path, applied(rows, taken));
}

// Every file of the table's family, by name, with its bytes.
QMap<QString, QByteArray> family(const QString& dir) {
  QMap<QString, QByteArray> files;
  for (const QString& name : QDir(dir).entryList({"PARTS.*"}, QDir::Files))
    files[name] = readFile(dir + "/" + name);
  return files;
}

TEST(BlockPost, APostInterruptedAtAnyStepIsUndoneByTheNextOpening) {
  // Taking the first row of a block changes the block, the header and the
  // primary index; a row after a full last block also grows the files.
  using Step = px::WriteStep;
  const struct {
    const char* name;
    int rows;
    px::RowChange change;
  } posts[] = {{"the first row of a block taken", 200, change(Kind::Delete, 78)},
               {"a block added", 2 * kPerBlock, change(Kind::Insert, -1, part(9000))}};
  const struct {
    const char* name;
    Step step;
  } steps[] = {
      {"the journal half written", Step::JournalHalfWritten},
      {"the journal made", Step::JournalMade},
      {"the first block half written", Step::FirstRangeHalfWritten},
      {"every block written", Step::RangesWritten},
  };
  for (const auto& p : posts) {
    for (const auto& c : steps) {
      SCOPED_TRACE(std::string(p.name) + ", " + c.name);
      QTemporaryDir dir;
      const QString path = dir.filePath("PARTS.DB");
      ASSERT_TRUE(px::writeTable(path, kParts, parts(p.rows)));
      const QMap<QString, QByteArray> before = family(dir.path());
      px::setWriteStepHook(
          [&](Step step) { return step == c.step ? px::StepAnswer::Stop : px::StepAnswer::GoOn; });
      const Status posted = px::postChange(path, {}, p.change);
      px::setWriteStepHook({});
      ASSERT_FALSE(posted);
      EXPECT_TRUE(px::hasWriteJournal(path) || c.step == Step::JournalHalfWritten);
      if (c.step == Step::RangesWritten) {
        EXPECT_NE(family(dir.path()), before);
      }
      auto recovered = px::recoverInterruptedPost(path);
      ASSERT_TRUE(recovered) << recovered.status().message().toStdString();
      EXPECT_EQ(family(dir.path()), before);
      EXPECT_FALSE(px::hasWriteJournal(path));
      EXPECT_FALSE(px::recoverInterruptedPost(path).value()) << "nothing is left to do";
      expectReads(path, parts(p.rows));
    }
  }
}

TEST(BlockPost, ThePostAfterAnInterruptedOneUndoesItFirst) {
  QTemporaryDir dir;
  const QString path = dir.filePath("PARTS.DB");
  ASSERT_TRUE(px::writeTable(path, kParts, parts(200)));
  px::setWriteStepHook([](px::WriteStep step) {
    return step == px::WriteStep::RangesWritten ? px::StepAnswer::Stop : px::StepAnswer::GoOn;
  });
  ASSERT_FALSE(px::postChange(path, {}, change(Kind::Delete, 78)));
  px::setWriteStepHook({});
  const px::RowChange renamed = change(Kind::Update, 5, with(part(50), 1, "renamed"));
  ASSERT_TRUE(px::postChange(path, {}, renamed));
  expectReads(path, applied(parts(200), renamed));
}

TEST(BlockPost, AWriteThatFailsIsPutBackAndReported) {
  QTemporaryDir dir;
  const QString path = dir.filePath("PARTS.DB");
  ASSERT_TRUE(px::writeTable(path, kParts, parts(200)));
  const QMap<QString, QByteArray> before = family(dir.path());
  px::setWriteStepHook([](px::WriteStep step) {
    return step == px::WriteStep::RangesWritten ? px::StepAnswer::Fail : px::StepAnswer::GoOn;
  });
  const Status posted = px::postChange(path, {}, change(Kind::Delete, 78));
  px::setWriteStepHook({});
  EXPECT_EQ(posted.code(), Status::Code::IoError) << posted.message().toStdString();
  EXPECT_EQ(family(dir.path()), before);
  EXPECT_FALSE(px::hasWriteJournal(path));
}

TEST(BlockPost, AFileThatMayNotBeWrittenFailsThePostBeforeAnythingIsWritten) {
  QTemporaryDir dir;
  const QString path = dir.filePath("PARTS.DB");
  ASSERT_TRUE(px::writeTable(path, kParts, parts(200)));
  const QMap<QString, QByteArray> before = family(dir.path());
  // Root writes through permissions; an immutable file it may not write.
  if (QProcess::execute("chattr", {"+i", path}) != 0)
    GTEST_SKIP() << "files cannot be made immutable here";
  const Status posted = px::postChange(path, {}, change(Kind::Delete, 78));
  QProcess::execute("chattr", {"-i", path});
  EXPECT_EQ(posted.code(), Status::Code::IoError) << posted.message().toStdString();
  EXPECT_TRUE(posted.message().contains("PARTS.DB")) << posted.message().toStdString();
  EXPECT_EQ(family(dir.path()), before);
  EXPECT_FALSE(px::hasWriteJournal(path));
}

TEST(BlockPost, ATableWithASecondaryIndexIsChangedInPlaceInOrOutsideTheIndex) {
  SKIP_WITHOUT_FIXTURES();
  // CUSTOMER (Paradox 7) has an index on City, its sixth field.
  const int lastName = 2, city = 5;
  const struct {
    const char* name;
    int field;
  } cases[] = {{"a field outside the index", lastName}, {"the indexed field", city}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString path = copyFamily("db/CUSTOMER.DB", dir.path());
    QList<QVariantList> expected = rowsOf(path);
    ASSERT_GT(expected.size(), 3);
    const ino_t table = inodeOf(path);
    const px::RowChange changed = change(Kind::Update, 3, with(expected[3], c.field, "Zed"));
    const Status posted = px::postChange(path, {}, changed);
    ASSERT_TRUE(posted) << posted.message().toStdString();
    expected[3] = changed.values;
    EXPECT_EQ(inodeOf(path), table);
    EXPECT_EQ(rowsOf(path), expected);
    auto pxlib = PxTable::open(path);
    ASSERT_TRUE(pxlib);
    EXPECT_EQ(pxlib->value(3, c.field).toByteArray(), "Zed");
    const px::VerifyReport report = px::verifyTable(path);
    EXPECT_TRUE(report.sound()) << findingsOf(report);
  }
}

TEST(BlockPost, AnOldTableOfAnotherMakerLosesARowInPlace) {
  SKIP_WITHOUT_FIXTURES();
  QTemporaryDir dir;
  const QString path = copyFamily("mtdemo/CUSTOMER.DB", dir.path());
  QList<QVariantList> expected = rowsOf(path);
  const QByteArray header = readFile(path).left(0x58);
  const ino_t table = inodeOf(path);
  ASSERT_TRUE(px::postChange(path, {}, change(Kind::Delete, 1)));
  expected.removeAt(1);
  EXPECT_EQ(inodeOf(path), table);
  EXPECT_EQ(rowsOf(path), expected);
  // Only the record count of the header changes.
  QByteArray counted = header;
  counted[0x06] = char(expected.size());
  EXPECT_EQ(readFile(path).left(0x58), counted);
  auto pxlib = PxTable::open(path);
  ASSERT_TRUE(pxlib);
  EXPECT_EQ(pxlib->records(), expected.size());
  const px::VerifyReport report = px::verifyTable(path);
  EXPECT_TRUE(report.sound()) << findingsOf(report);
}

TEST(BlockPost, ARowAfterTheLastFullBlockOfATableWithoutKeyGetsABlockOfItsOwnInPlace) {
  QTemporaryDir dir;
  const QString path = dir.filePath("PARTS.DB");
  host::TableDef unkeyed = kParts;
  unkeyed.keyFields = 0;
  QList<QVariantList> rows = parts(2 * kPerBlock);
  ASSERT_TRUE(px::writeTable(path, unkeyed, rows));
  const ino_t table = inodeOf(path);
  for (int id : {7, 3}) {
    ASSERT_TRUE(px::postChange(path, {}, change(Kind::Insert, -1, part(id))));
    rows << part(id);
  }
  EXPECT_EQ(inodeOf(path), table);
  EXPECT_EQ(rowsOf(path), rows);
  auto pxlib = PxTable::open(path);
  ASSERT_TRUE(pxlib);
  ASSERT_EQ(pxlib->records(), rows.size());
  EXPECT_EQ(pxlib->value(rows.size() - 1, 0).toInt(), 3);
  const px::VerifyReport report = px::verifyTable(path);
  EXPECT_TRUE(report.sound()) << findingsOf(report);
  EXPECT_EQ(report.blocks, 3);
}

TEST(BlockPost, AnEncryptedTableOfAnotherMakerIsChangedInPlace) {
  QTemporaryDir dir;
  const QString path = dir.filePath("secret.db");
  ASSERT_TRUE(writePxlibTable(path, {{1, "first"}, {2, "second"}, {300, "third"}}, "Geheim7"));
  host::ForeignOpenOptions options;
  options.password = "Geheim7";
  const ino_t table = inodeOf(path);
  for (const px::RowChange& c :
       {change(Kind::Update, 1, {2, "SECOND"}), change(Kind::Insert, -1, {400, "fourth"}),
        change(Kind::Delete, 0)}) {
    const Status posted = px::postChange(path, options, c);
    ASSERT_TRUE(posted) << posted.message().toStdString();
  }
  EXPECT_EQ(inodeOf(path), table);
  auto ours = px::ParadoxTable::open(path, options);
  ASSERT_TRUE(ours);
  const QList<QVariantList> expected{{2, "SECOND"}, {300, "third"}, {400, "fourth"}};
  ASSERT_EQ((*ours)->rowCount(), expected.size());
  auto pxlib = PxTable::open(path);
  ASSERT_TRUE(pxlib);
  ASSERT_EQ(pxlib->records(), expected.size());
  for (int i = 0; i < expected.size(); ++i) {
    EXPECT_EQ((*ours)->row(i).value(), expected[i]);
    EXPECT_EQ(pxlib->value(i, 0).toInt(), expected[i][0].toInt());
    EXPECT_EQ(pxlib->value(i, 1).toByteArray(), expected[i][1].toString().toLatin1());
  }
}

px::RowChange read(Kind kind, qint64 row, const QVariantList& before,
                   const QVariantList& values = {}) {
  px::RowChange c = change(kind, row, values);
  c.expected = before;
  return c;
}

TEST(BlockPost, ARowInTheMiddleOfALargeKeyedTableIsFoundByItsKey) {
  // Two index levels (257 data blocks); the row is past the root's first
  // entry, so its place adds counts from both levels.
  QList<QVariantList> rows = parts(257 * kPerBlock);
  QTemporaryDir dir;
  const QString path = dir.filePath("PARTS.DB");
  ASSERT_TRUE(px::writeTable(path, kParts, rows));
  const ino_t table = inodeOf(path);
  const int row = 230 * kPerBlock + 17;
  const px::RowChange renamed =
      read(Kind::Update, row, rows[row], with(rows[row], 1, QStringLiteral("renamed")));
  const Status posted = px::postChange(path, {}, renamed);
  ASSERT_TRUE(posted) << posted.message().toStdString();
  rows = applied(rows, renamed);
  const px::RowChange taken = read(Kind::Delete, row + 1, rows[row + 1]);
  ASSERT_TRUE(px::postChange(path, {}, taken));
  rows = applied(rows, taken);
  EXPECT_EQ(inodeOf(path), table);
  expectReads(path, rows);
  // What the user read no longer holds: refused, and nothing written.
  const QByteArray bytes = readFile(path);
  const px::RowChange stale =
      read(Kind::Update, row, renamed.expected, with(rows[row], 1, QStringLiteral("again")));
  const Status refused = px::postChange(path, {}, stale);
  EXPECT_EQ(refused.code(), Status::Code::Refused);
  EXPECT_TRUE(refused.message().contains("changed by another user"))
      << refused.message().toStdString();
  EXPECT_EQ(readFile(path), bytes);
}

TEST(BlockPost, AnIndexThatPlacesTheKeyElsewhereLeavesTheRowFoundByItsNumber) {
  const int row = 2 * kPerBlock + 30;  // in the third block
  const auto patch = [](QByteArray& bytes, qint64 at, const QByteArray& with) {
    bytes.replace(int(at), with.size(), with);
  };
  const struct {
    const char* name;
    // Damages the table's files, at `dir`; `record` is where row `row`'s
    // bytes are in the .DB.
    std::function<void(const QString& dir, qint64 record)> damage;
  } cases[] = {
      {"a key held twice, the row asked for the second",
       [](const QString& dir, qint64 record) {
         QByteArray db = readFile(dir + "/PARTS.DB");
         db.replace(int(record - 52), 52, db.mid(int(record), 52));
         writeFile(dir + "/PARTS.DB", db);
       }},
      {"a count of the index off by one",
       [&](const QString& dir, qint64) {
         // The first entry of the only index block: key, block, count.
         QByteArray px = readFile(dir + "/PARTS.PX");
         const int entry = px::le16(px.constData() + 0x02) + 6;
         QByteArray count(2, '\0');
         px::encodeShort(count.data(), kPerBlock - 1);
         patch(px, entry + 6, count);
         writeFile(dir + "/PARTS.PX", px);
       }},
      {"an index root of zeros",
       [&](const QString& dir, qint64) {
         QByteArray px = readFile(dir + "/PARTS.PX");
         const int header = px::le16(px.constData() + 0x02);
         patch(px, header, QByteArray(px.size() - header, '\0'));
         writeFile(dir + "/PARTS.PX", px);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString path = dir.filePath("PARTS.DB");
    ASSERT_TRUE(px::writeTable(path, kParts, parts(6 * kPerBlock)));
    px::Header h;
    {
      auto opened = px::ParadoxTable::open(path);
      ASSERT_TRUE(opened);
      h = (*opened)->header();
    }
    const qint64 record = h.headerSize + qint64(2) * h.blockSize + 6 + 30 * 52;
    c.damage(dir.path(), record);
    QList<QVariantList> rows = rowsOf(path);
    ASSERT_EQ(rows.size(), 6 * kPerBlock);
    const px::RowChange renamed =
        read(Kind::Update, row, rows[row], with(rows[row], 1, QStringLiteral("renamed")));
    const Status posted = px::postChange(path, {}, renamed);
    ASSERT_TRUE(posted) << posted.message().toStdString();
    rows[row] = renamed.values;
    EXPECT_EQ(rowsOf(path), rows);
  }
}

TEST(BlockPost, ATableWithoutKeyChangesTheRowOfTheNumberAmongLikeRows) {
  host::TableDef loose = kParts;
  loose.keyFields = 0;
  QList<QVariantList> rows = parts(3 * kPerBlock);
  rows[kPerBlock + 5] = rows[kPerBlock + 4];
  QTemporaryDir dir;
  const QString path = dir.filePath("PARTS.DB");
  ASSERT_TRUE(px::writeTable(path, loose, rows));
  const int row = kPerBlock + 5;
  const px::RowChange renamed =
      read(Kind::Update, row, rows[row], with(rows[row], 1, QStringLiteral("renamed")));
  ASSERT_TRUE(px::postChange(path, {}, renamed));
  rows[row] = renamed.values;
  EXPECT_EQ(rowsOf(path), rows);
}

TEST(BlockPost, TheIndexCountsTheRowsBeforeABlockPastCappedCounts) {
  QTemporaryDir dir;
  QList<QVariantList> rows = writeWide(dir.path());
  const QString path = dir.filePath("WIDE.DB");
  auto table = px::ParadoxTable::open(path);
  ASSERT_TRUE(table);
  auto tree = px::openTree(path, 250);
  ASSERT_TRUE(tree);
  for (int row : {0, 20000, 36500, 39999}) {
    SCOPED_TRACE(row);
    auto key = px::storedKey(kWide, rows[row], 1, 1252);
    ASSERT_TRUE(key);
    auto way = tree->descend(*key);
    ASSERT_TRUE(way);
    EXPECT_EQ(tree->rowsBefore(*way), (*table)->locate(row)->firstRow);
  }
  auto way = tree->descend(*px::storedKey(kWide, rows[39999], 1, 1252));
  ASSERT_TRUE(way && way->steps.front().entry > 0);
  EXPECT_EQ(tree->count(way->steps.front().bytes, 0), px::kMostCount);
  // A post there finds the row so.
  const px::RowChange renamed = read(Kind::Update, 39000, rows[39000], {rows[39000][0], -1});
  ASSERT_TRUE(px::postChange(path, {}, renamed));
  rows[39000] = renamed.values;
  EXPECT_EQ(rowsOf(path), rows);
  // A row taken below capped counts, and one put back, leave them capped,
  // in place.
  const ino_t before = inodeOf(path);
  ASSERT_TRUE(px::postChange(path, {}, read(Kind::Delete, 20001, rows[20001])));
  rows.removeAt(20001);
  ASSERT_TRUE(px::postChange(path, {}, change(Kind::Insert, -1, {"020001", 7})));
  rows.insert(20001, {"020001", 7});
  EXPECT_EQ(inodeOf(path), before);
  EXPECT_EQ(rowsOf(path), rows);
  table = px::ParadoxTable::open(path);
  tree = px::openTree(path, 250);
  ASSERT_TRUE(table && tree);
  for (int row : {0, 20001, 36500, int(rows.size()) - 1}) {
    auto way = tree->descend(*px::storedKey(kWide, rows[row], 1, 1252));
    ASSERT_TRUE(way);
    EXPECT_EQ(tree->rowsBefore(*way), (*table)->locate(row)->firstRow) << row;
  }
  const px::VerifyReport report = px::verifyTable(path);
  EXPECT_TRUE(report.sound()) << findingsOf(report);
}

}  // namespace
