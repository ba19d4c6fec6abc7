// Posts to a keyed table with secondary indexes change the indexes' few
// blocks in the same journalled write as the table's, and leave indexes that
// hold what a whole rewrite of the same rows would; what cannot be done so
// still rewrites the table; an interrupted post is undone in every file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>

#include "paradox/paradox_crypt.h"
#include "paradox/paradox_post.h"
#include "paradox/paradox_rewrite.h"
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

// 34-byte records: 120 rows to a 4 KB block. The index on Name (.X02) holds
// 157 records to a block, the one on Shelf and Weight (.XG0) 255.
const host::TableDef kStock{"STOCK.DB",
                            {{"Id", FieldType::Long, 0},
                             {"Name", FieldType::Alpha, 20},
                             {"Shelf", FieldType::Short, 0},
                             {"Weight", FieldType::Number, 0}},
                            1};
constexpr int kPerBlock = 120;

QVariantList item(int id) {
  return {id, QStringLiteral("item %1").arg((id * 37) % 1009, 4, 10, QChar('0')), (id * 7) % 13,
          (id % 17) * 0.5};
}

// Rows with ids 0, 10, 20 ...
QList<QVariantList> stock(int count) {
  QList<QVariantList> rows;
  for (int i = 0; i < count; ++i) rows << item(i * 10);
  return rows;
}

QList<QVariantList> sortedByKey(QList<QVariantList> rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const QVariantList& a, const QVariantList& b) {
    return a[0].toInt() < b[0].toInt();
  });
  return rows;
}

// STOCK with `rows` and its indexes, in `dir`: on Name, on Shelf and
// Weight, on Name and Shelf.
QString writeStock(const QString& dir, const QList<QVariantList>& rows) {
  const QString path = dir + "/STOCK.DB";
  EXPECT_TRUE(px::writeTable(path, kStock, rows));
  writeIndex(dir, kStock, kPerBlock, sortedByKey(rows), {1}, "02");
  writeIndex(dir, kStock, kPerBlock, sortedByKey(rows), {2, 3}, "G0");
  writeIndex(dir, kStock, kPerBlock, sortedByKey(rows), {1, 2}, "G1");
  return path;
}

// A records file's records along its chain, and its tree's entries' counts
// of rows, level by level from the root.
struct IndexContent {
  QList<QByteArray> records;  // without the block each names
  QList<int> blocks;          // the table block each names
  qint64 rootCount = 0;
  qint64 levelOneCount = 0;
};

IndexContent contentOf(const QString& records, const QString& tree) {
  IndexContent content;
  auto file = px::openBlocked(records);
  EXPECT_TRUE(file) << records.toStdString();
  if (!file) return content;
  for (int n = file->header.firstBlock, seen = 0; n != 0 && seen <= file->header.fileBlocks;
       ++seen) {
    auto block = file->block(n);
    EXPECT_TRUE(block);
    if (!block) break;
    for (int i = 0; i < file->rowsIn(*block); ++i) {
      const QByteArray record = file->record(*block, i);
      content.records << record.chopped(2);
      content.blocks << px::decodeShort(record.constData() + record.size() - 2).value_or(0);
    }
    n = px::le16(block->constData());
  }
  auto index = px::openBlocked(tree);
  EXPECT_TRUE(index) << tree.toStdString();
  if (!index) return content;
  const int entry = index->header.recordSize;
  const auto counts = [&](const QByteArray& block) {
    qint64 rows = 0;
    for (int i = 0; i < index->rowsIn(block); ++i)
      rows += px::decodeShort(block.constData() + 6 + i * entry + entry - 4).value_or(0);
    return rows;
  };
  // Down from the root, level by level, to the blocks of level 1.
  QList<int> level{index->header.indexRoot};
  content.rootCount = counts(index->block(level[0]).value_or(QByteArray()));
  for (int l = index->header.indexLevels; l > 1; --l) {
    QList<int> below;
    for (int n : level) {
      const QByteArray block = index->block(n).value_or(QByteArray());
      for (int i = 0; i < index->rowsIn(block); ++i)
        below << px::decodeShort(block.constData() + 6 + i * entry + entry - 6).value_or(0);
    }
    level = below;
  }
  for (int n : level) content.levelOneCount += counts(index->block(n).value_or(QByteArray()));
  return content;
}

// The block of the table at `path` that holds each key (`keySize` bytes).
QMap<QByteArray, int> blocksOfKeys(const QString& path, int keySize = 4) {
  QMap<QByteArray, int> blocks;
  auto file = px::openBlocked(path);
  EXPECT_TRUE(file);
  for (int n = file ? file->header.firstBlock : 0, seen = 0; n != 0 && seen < 1000; ++seen) {
    const QByteArray block = file->block(n).value_or(QByteArray(6, '\0'));
    for (int i = 0; i < file->rowsIn(block); ++i) blocks[file->record(block, i).left(keySize)] = n;
    n = px::le16(block.constData());
  }
  return blocks;
}

// Our reader and pxlib read `expected` (in key order); the verify finds the
// table and its indexes (by their `suffixes`) sound; each index holds, in
// order, the records a whole rewrite of the same rows writes, and its tree
// counts them.
void expectReads(const QString& path, const QList<QVariantList>& expected,
                 const host::TableDef& def = kStock,
                 const QStringList& suffixes = {QStringLiteral("02"), QStringLiteral("G0"),
                                                QStringLiteral("G1")}) {
  const QString dir = QFileInfo(path).absolutePath();
  const QString base = dir + "/" + baseOf(def);
  {
    auto table = px::ParadoxTable::open(path);
    ASSERT_TRUE(table) << table.status().message().toStdString();
    ASSERT_EQ((*table)->rowCount(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
      ASSERT_EQ((*table)->row(i).value(), expected[i]) << "row " << i;
    auto pxlib = PxTable::open(path);
    ASSERT_TRUE(pxlib);
    ASSERT_EQ(pxlib->records(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(pxlib->value(i, 0).toInt(), expected[i][0].toInt()) << "row " << i;
      EXPECT_EQ(pxlib->value(i, 1).toByteArray(), expected[i][1].toString().toLatin1());
    }
    const QMap<QByteArray, int> blockOf = blocksOfKeys(path);
    QTemporaryDir rewritten;
    auto names = px::rewriteTable(path, **table, px::samePlan(def), rewritten.path());
    ASSERT_TRUE(names) << names.status().message().toStdString();
    for (const QString& suffix : suffixes) {
      SCOPED_TRACE(suffix.toStdString());
      const IndexContent ours = contentOf(base + ".X" + suffix, base + ".Y" + suffix);
      const QString again = rewritten.filePath(baseOf(def));
      const IndexContent theirs = contentOf(again + ".X" + suffix, again + ".Y" + suffix);
      ASSERT_EQ(ours.records.size(), theirs.records.size());
      for (int i = 0; i < ours.records.size(); ++i) {
        ASSERT_EQ(ours.records[i], theirs.records[i]) << "record " << i;
        // The key ends the record; the block named holds its row.
        EXPECT_EQ(ours.blocks[i], blockOf[ours.records[i].right(4)]) << "record " << i;
      }
      EXPECT_EQ(ours.rootCount, expected.size());
      EXPECT_EQ(ours.levelOneCount, expected.size());
      // pxlib reads the tree as the primary index it is laid out as.
      QByteArray tree = readFile(base + ".Y" + suffix);
      tree[0x04] = char(px::kPrimaryIndex);
      writeFile(rewritten.filePath("AS.PX"), tree);
      int entries = 0;
      QString why;
      EXPECT_TRUE(pxlibReadsPrimaryIndex(rewritten.filePath("AS.PX"), &entries, &why))
          << why.toStdString();
      auto records = PxTable::open(base + ".X" + suffix);
      ASSERT_TRUE(records) << "pxlib reads the records file";
      ASSERT_EQ(records->records(), ours.records.size());
      for (int i = 0; i < records->records(); ++i)
        ASSERT_EQ(records->rawRecord(i).chopped(2), ours.records[i]) << "record " << i;
    }
  }
  const px::VerifyReport report = px::verifyTable(path);
  EXPECT_TRUE(report.sound()) << findingsOf(report);
  for (const QString& suffix : suffixes)
    EXPECT_TRUE(report.checked.contains(baseOf(def) + ".Y" + suffix))
        << report.checked.join(", ").toStdString();
}

QList<QVariantList> applied(QList<QVariantList> rows, const px::RowChange& c) {
  if (c.kind == Kind::Update) rows[c.row] = c.values;
  if (c.kind == Kind::Insert) rows << c.values;
  if (c.kind == Kind::Delete) rows.removeAt(c.row);
  return sortedByKey(rows);
}

// Every file of the table's family, by name, with its bytes.
QMap<QString, QByteArray> family(const QString& dir) {
  QMap<QString, QByteArray> files;
  for (const QString& name : QDir(dir).entryList({"STOCK.*"}, QDir::Files))
    files[name] = readFile(dir + "/" + name);
  return files;
}

QMap<QString, ino_t> inodes(const QString& dir) {
  QMap<QString, ino_t> files;
  for (const QString& name : QDir(dir).entryList({"STOCK.*"}, QDir::Files))
    files[name] = inodeOf(dir + "/" + name);
  return files;
}

constexpr int kRows = 350;  // blocks of 120, 120 and 110 rows

TEST(SecondaryPost, ChangesToIndexedValuesAreWrittenInTheIndexesFewBlocks) {
  const QList<QVariantList> rows = stock(kRows);
  const struct {
    const char* name;
    QList<px::RowChange> changes;
  } cases[] = {
      {"a name changed", {change(Kind::Update, 100, with(rows[100], 1, "aaa first"))}},
      {"a name moved past many others", {change(Kind::Update, 5, with(rows[5], 1, "zzz last"))}},
      {"a weight changed", {change(Kind::Update, 200, with(rows[200], 3, 99.25))}},
      {"a key changed within its block", {change(Kind::Update, 100, with(rows[100], 0, 1005))}},
      {"a row added, into full index blocks", {change(Kind::Insert, -1, item(5000))}},
      {"a row added in the middle of the table", {change(Kind::Insert, -1, item(2405))}},
      {"a row taken", {change(Kind::Delete, 77)}},
      {"the first row of a table block taken", {change(Kind::Delete, 120)}},
      {"many rows added, splitting blocks again",
       {change(Kind::Insert, -1, item(3495)), change(Kind::Insert, -1, item(3496)),
        change(Kind::Insert, -1, item(3497)), change(Kind::Insert, -1, {3498, "item 0001", 1, 0.5}),
        change(Kind::Insert, -1, {3499, "item 0002", 1, 0.5}),
        change(Kind::Insert, -1, {3491, "item 0001", 1, 0.5})}},
      {"rows taken, then added where they were",
       {change(Kind::Delete, 10), change(Kind::Delete, 10), change(Kind::Insert, -1, rows[10]),
        change(Kind::Insert, -1, rows[11])}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString path = writeStock(dir.path(), rows);
    expectReads(path, rows);
    const QMap<QString, ino_t> before = inodes(dir.path());
    QList<QVariantList> expected = rows;
    for (const px::RowChange& one : c.changes) {
      const Status posted = px::postChange(path, {}, one);
      ASSERT_TRUE(posted) << posted.message().toStdString();
      expected = applied(expected, one);
    }
    // Rewritten files are new files.
    EXPECT_EQ(inodes(dir.path()), before);
    expectReads(path, expected);
  }
}

TEST(SecondaryPost, AFullBlockOfAnIndexsTreeIsSplitToo) {
  // 11,000 rows: the index on Name has 71 full blocks, more than a 2 KB
  // block of its tree holds (68 entries), so the tree has two levels and
  // its first level-1 block is full.
  QList<QVariantList> rows = stock(11000);
  QTemporaryDir dir;
  const QString path = writeStock(dir.path(), rows);
  const auto treeBlocks = [&] {
    return px::openBlocked(dir.filePath("STOCK.Y02"))->header.fileBlocks;
  };
  const int before = treeBlocks();
  const QMap<QString, ino_t> files = inodes(dir.path());
  for (int id : {200005, 200015, 200025}) {
    const px::RowChange added = change(Kind::Insert, -1, {id, "item 0000", 1, 0.5});
    const Status posted = px::postChange(path, {}, added);
    ASSERT_TRUE(posted) << posted.message().toStdString();
    rows = applied(rows, added);
  }
  EXPECT_EQ(inodes(dir.path()), files);
  EXPECT_EQ(treeBlocks(), before + 1);
  expectReads(path, rows);
}

TEST(SecondaryPost, FullTreeBlocksAreSplitUpToTheRootAndAFullRootGetsOneAbove) {
  // Codes of 200 bytes: 19 index records to a 4 KB block and 9 entries to a
  // 2 KB tree block. 3,000 rows make a tree of three levels whose first
  // blocks below the root are full; 1,539 rows (81 blocks) two levels, the
  // root full.
  const host::TableDef wide{
      "WIDE.DB", {{"Id", FieldType::Long, 0}, {"Code", FieldType::Alpha, 200}}, 1};
  const int perBlock = (4096 - 6) / 204;
  const struct {
    int rows;
    int levels, levelsAfter;
    int treeBlocksAdded;
  } cases[] = {{3000, 3, 3, 2}, {1539, 2, 3, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    QList<QVariantList> rows;
    for (int i = 0; i < c.rows; ++i)
      rows << QVariantList{i, QStringLiteral("code %1").arg(c.rows - i)};
    QTemporaryDir dir;
    const QString path = dir.filePath("WIDE.DB");
    ASSERT_TRUE(px::writeTable(path, wide, rows));
    writeIndex(dir.path(), wide, perBlock, rows, {1}, "02");
    const auto tree = [&] { return px::openBlocked(dir.filePath("WIDE.Y02"))->header; };
    ASSERT_EQ(tree().indexLevels, c.levels);
    const int before = tree().fileBlocks;
    const ino_t table = inodeOf(path), index = inodeOf(dir.filePath("WIDE.X02"));
    // After every row, and before every code.
    const px::RowChange added = change(Kind::Insert, -1, {5000, "code 0"});
    const Status posted = px::postChange(path, {}, added);
    ASSERT_TRUE(posted) << posted.message().toStdString();
    rows = applied(rows, added);
    EXPECT_EQ(inodeOf(path), table);
    EXPECT_EQ(inodeOf(dir.filePath("WIDE.X02")), index);
    EXPECT_EQ(tree().fileBlocks, before + c.treeBlocksAdded);
    EXPECT_EQ(tree().indexLevels, c.levelsAfter);
    expectReads(path, rows, wide, {"02"});
  }
}

TEST(SecondaryPost, IndexesThatCannotBeChangedInPlaceAreRewrittenWithTheTable) {
  const QList<QVariantList> rows = stock(kRows);
  const auto patchIndex = [](const QString& dir, const std::function<void(QByteArray&)>& patch) {
    QByteArray bytes = readFile(dir + "/STOCK.X02");
    patch(bytes);
    writeFile(dir + "/STOCK.X02", bytes);
  };
  const auto noChange = [](const QString&) {};
  const struct {
    const char* name;
    std::function<void(const QString& dir)> spoil;
    QVariantList row = item(5000);
    // An index left without its tree cannot be rebuilt: the post is refused,
    // rather than leave the index beside rows it no longer matches.
    bool refused = false;
  } cases[] = {
      {"an index that counts a record too many",
       [&](const QString& dir) {
         patchIndex(dir, [](QByteArray& b) { px::putLe32(b.data() + 0x06, kRows + 1); });
       }},
      {"an index whose records are not in byte order (as a case-blind one is)",
       [&](const QString& dir) {
         // The second and third records of every block change places.
         patchIndex(dir, [](QByteArray& b) {
           const int header = px::le16(b.constData() + 0x02), size = px::le16(b.constData());
           for (int at = header + 6 + size; at + 2 * size < b.size(); at += 4096) {
             const QByteArray second = b.mid(at, size);
             b.replace(at, size, b.mid(at + size, size));
             b.replace(at + size, size, second);
           }
         });
       }},
      {"an index without its tree", [](const QString& dir) { QFile::remove(dir + "/STOCK.Y02"); },
       item(5000), true},
      // By its bytes before every other name, in capitals after some.
      {"a name placed apart from others as a case-blind index would not",
       noChange,
       {5000, "ITEM 0353", 1, 0.5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString path = writeStock(dir.path(), rows);
    c.spoil(dir.path());
    const ino_t table = inodeOf(path);
    const QByteArray before = readFile(path);
    const px::RowChange added = change(Kind::Insert, -1, c.row);
    const Status posted = px::postChange(path, {}, added);
    if (c.refused) {
      ASSERT_FALSE(posted);
      EXPECT_EQ(posted.code(), Status::Code::Refused);
      EXPECT_TRUE(posted.message().contains("STOCK.X02")) << posted.message().toStdString();
      EXPECT_EQ(readFile(path), before);
      continue;
    }
    ASSERT_TRUE(posted) << posted.message().toStdString();
    EXPECT_NE(inodeOf(path), table);
    expectReads(path, applied(rows, added));
  }
}

TEST(SecondaryPost, APostInterruptedAtAnyStepIsUndoneInTheTableAndItsIndexes) {
  using Step = px::WriteStep;
  const QList<QVariantList> rows = stock(kRows);
  const px::RowChange posts[] = {change(Kind::Insert, -1, item(5000)),
                                 change(Kind::Update, 5, with(rows[5], 1, "zzz last")),
                                 change(Kind::Delete, 120)};
  for (const px::RowChange& post : posts) {
    for (Step step : {Step::JournalHalfWritten, Step::JournalMade, Step::FirstRangeHalfWritten,
                      Step::RangesWritten}) {
      SCOPED_TRACE(testing::Message() << int(post.kind) << ", step " << int(step));
      QTemporaryDir dir;
      const QString path = writeStock(dir.path(), rows);
      const QMap<QString, QByteArray> before = family(dir.path());
      px::setWriteStepHook(
          [&](Step at) { return at == step ? px::StepAnswer::Stop : px::StepAnswer::GoOn; });
      const Status posted = px::postChange(path, {}, post);
      px::setWriteStepHook({});
      ASSERT_FALSE(posted);
      if (step == Step::RangesWritten) {
        const QMap<QString, QByteArray> after = family(dir.path());
        EXPECT_NE(after["STOCK.X02"], before["STOCK.X02"]);
        EXPECT_NE(after["STOCK.DB"], before["STOCK.DB"]);
      }
      auto recovered = px::recoverInterruptedPost(path);
      ASSERT_TRUE(recovered) << recovered.status().message().toStdString();
      EXPECT_EQ(family(dir.path()), before);
      expectReads(path, rows);
    }
  }
}

TEST(SecondaryPost, TheIndexOfATableWhoseNameLooksLikeAPatternIsFound) {
  host::TableDef odd = kStock;
  odd.name = "ST[O]CK.DB";
  QList<QVariantList> rows = stock(kRows);
  QTemporaryDir dir;
  const QString path = dir.filePath(odd.name);
  ASSERT_TRUE(px::writeTable(path, odd, rows));
  writeIndex(dir.path(), odd, kPerBlock, rows, {1}, "02");
  const px::RowChange renamed = change(Kind::Update, 5, with(rows[5], 1, "zzz last"));
  ASSERT_TRUE(px::postChange(path, {}, renamed));
  const px::VerifyReport report = px::verifyTable(path);
  EXPECT_TRUE(report.sound()) << findingsOf(report);
  EXPECT_TRUE(report.checked.contains("ST[O]CK.Y02")) << report.checked.join(", ").toStdString();
}

TEST(SecondaryPost, AnEncryptedTableAndItsIndexAreChangedInPlace) {
  const quint32 key = px::passwordChecksum("Geheim7");
  QList<QVariantList> rows = stock(kRows);
  QTemporaryDir dir;
  const QString path = dir.filePath("STOCK.DB");
  px::WriteOptions options;
  options.encryptionKey = key;
  ASSERT_TRUE(px::writeTable(path, kStock, rows, options));
  writeIndex(dir.path(), kStock, kPerBlock, rows, {1}, "02", key);
  host::ForeignOpenOptions password;
  password.password = "Geheim7";
  const QMap<QString, ino_t> files = inodes(dir.path());
  for (const px::RowChange& c :
       {change(Kind::Insert, -1, item(5000)), change(Kind::Update, 5, with(rows[5], 1, "zzz last")),
        change(Kind::Delete, 120)}) {
    const Status posted = px::postChange(path, password, c);
    ASSERT_TRUE(posted) << posted.message().toStdString();
    rows = applied(rows, c);
  }
  EXPECT_EQ(inodes(dir.path()), files);
  auto ours = px::ParadoxTable::open(path, password);
  ASSERT_TRUE(ours);
  ASSERT_EQ((*ours)->rowCount(), rows.size());
  for (int i = 0; i < rows.size(); ++i) ASSERT_EQ((*ours)->row(i).value(), rows[i]);
  const px::VerifyReport report = px::verifyTable(path, {"Geheim7"});
  EXPECT_TRUE(report.sound()) << findingsOf(report);
  EXPECT_TRUE(report.checked.contains("STOCK.Y02")) << report.checked.join(", ").toStdString();
  // Its blocks are held encrypted: no name is there to read.
  EXPECT_FALSE(readFile(dir.filePath("STOCK.X02")).contains("zzz last"));
}

TEST(SecondaryPost, TheIndexesOfTablesOfAnotherMakerFollowPostsInPlace) {
  SKIP_WITHOUT_FIXTURES();
  const struct {
    const char* table;
    const char* index;  // the records file, beside its tree
    int keySize;
    // The changes made to the table's rows: of an indexed field, then a row
    // taken and one added.
    std::function<QList<px::RowChange>(const QList<QVariantList>&)> changes;
    // Whether every record its maker wrote names its row's block (one of
    // zakazky's names another); the records a post writes always do.
    bool makerBlocksExact = true;
  } cases[] = {
      // An index on City, the sixth field.
      {"db/CUSTOMER.DB", "CUSTOMER.X06", 4,
       [](const QList<QVariantList>& rows) {
         QVariantList added = rows[19];
         added[0] = 21;
         added[8] = QVariant();  // no memo, which would need the blob file
         return QList<px::RowChange>{change(Kind::Update, 3, with(rows[3], 5, "Aptos")),
                                     change(Kind::Delete, 7), change(Kind::Insert, -1, added)};
       }},
      // A composite index, named, on State, the second field, of text.
      {"areacodes/AREACODES.DB", "AREACODES.XG0", 5,
       [](const QList<QVariantList>& rows) {
         return QList<px::RowChange>{change(Kind::Update, 40, with(rows[40], 1, "AK")),
                                     change(Kind::Delete, 100),
                                     change(Kind::Insert, -1, {"999", "ZZ", "Nowhere"})};
       }},
      // A composite index blind to case, on four numbers and two texts
      // (TYPL, TAVBA), which it keeps in capitals: new text goes in so too.
      {"zakazky/zakazky.db", "zakazky.XG0", 4,
       [](const QList<QVariantList>& rows) {
         QVariantList added = rows[30];
         added[0] = 100000;
         added[6] = QStringLiteral("novy typ");
         added[10] = QStringLiteral("tavba b");
         return QList<px::RowChange>{
             change(Kind::Update, 10, with(rows[10], 6, rows[200][6].toString().toLower())),
             change(Kind::Delete, 7), change(Kind::Insert, -1, added)};
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    QTemporaryDir dir;
    const QString path = copyFamily(c.table, dir.path());
    const QString records = dir.filePath(c.index);
    QString tree = records;
    tree[tree.size() - 3] = 'Y';
    QList<QVariantList> rows;
    {
      auto table = px::ParadoxTable::open(path);
      ASSERT_TRUE(table);
      for (qint64 i = 0; i < (*table)->rowCount(); ++i) rows << (*table)->row(i).value();
    }
    const IndexContent made = contentOf(records, tree);
    const ino_t table = inodeOf(path), index = inodeOf(records);
    for (const px::RowChange& one : c.changes(rows)) {
      const Status posted = px::postChange(path, {}, one);
      ASSERT_TRUE(posted) << posted.message().toStdString();
      rows = applied(rows, one);
    }
    EXPECT_EQ(inodeOf(path), table);
    EXPECT_EQ(inodeOf(records), index);
    auto ours = px::ParadoxTable::open(path);
    ASSERT_TRUE(ours);
    ASSERT_EQ((*ours)->rowCount(), rows.size());
    for (int i = 0; i < rows.size(); ++i) EXPECT_EQ((*ours)->row(i).value(), rows[i]);
    QTemporaryDir rewritten;
    auto names =
        px::rewriteTable(path, **ours, px::samePlan((*ours)->definition()), rewritten.path());
    ASSERT_TRUE(names) << names.status().message().toStdString();
    // The same records in the same order; each names the block of its row.
    const IndexContent held = contentOf(records, tree);
    ASSERT_EQ(held.records.size(), rows.size());
    EXPECT_TRUE(held.records == contentOf(rewritten.filePath(QFileInfo(records).fileName()),
                                          rewritten.filePath(QFileInfo(tree).fileName()))
                                    .records);
    EXPECT_EQ(held.rootCount, rows.size());
    const QMap<QByteArray, int> blockOf = blocksOfKeys(path, c.keySize);
    for (int i = 0; i < held.records.size(); ++i) {
      const qsizetype was = made.records.indexOf(held.records[i]);
      if (!c.makerBlocksExact && was >= 0 && made.blocks[was] == held.blocks[i]) continue;
      EXPECT_EQ(held.blocks[i], blockOf[held.records[i].right(c.keySize)]) << "record " << i;
    }
    auto pxlib = PxTable::open(path);
    ASSERT_TRUE(pxlib);
    EXPECT_EQ(pxlib->records(), rows.size());
    const px::VerifyReport report = px::verifyTable(path);
    EXPECT_TRUE(report.sound()) << findingsOf(report);
  }
}

TEST(SecondaryPost, ARewriteKeepsACaseBlindIndexAsItsMakerWroteIt) {
  SKIP_WITHOUT_FIXTURES();
  QTemporaryDir dir;
  const QString path = copyFamily("zakazky/zakazky.db", dir.path());
  // Sound as it is: its keys are the table's text in capitals.
  const px::VerifyReport report = px::verifyTable(path);
  EXPECT_TRUE(report.sound()) << findingsOf(report);
  auto table = px::ParadoxTable::open(path);
  ASSERT_TRUE(table);
  QTemporaryDir rewritten;
  auto names =
      px::rewriteTable(path, **table, px::samePlan((*table)->definition()), rewritten.path());
  ASSERT_TRUE(names) << names.status().message().toStdString();
  // The companions keep their names, upper-case extensions beside a .db.
  EXPECT_EQ(QDir(rewritten.path()).entryList(QDir::Files, QDir::Name),
            QStringList({"zakazky.PX", "zakazky.XG0", "zakazky.YG0", "zakazky.db"}));
  // Record for record the original's bytes; only the blocks they name move.
  const IndexContent original = contentOf(dir.filePath("zakazky.XG0"), dir.filePath("zakazky.YG0"));
  const IndexContent again =
      contentOf(rewritten.filePath("zakazky.XG0"), rewritten.filePath("zakazky.YG0"));
  ASSERT_EQ(original.records.size(), 3988);
  ASSERT_EQ(again.records.size(), original.records.size());
  for (int i = 0; i < original.records.size(); ++i)
    ASSERT_EQ(again.records[i], original.records[i]) << "record " << i;
  auto pxlib = PxTable::open(rewritten.filePath("zakazky.XG0"));
  ASSERT_TRUE(pxlib);
  EXPECT_EQ(pxlib->records(), 3988);
  const px::VerifyReport after = px::verifyTable(rewritten.filePath("zakazky.db"));
  EXPECT_TRUE(after.sound()) << findingsOf(after);
}

}  // namespace
