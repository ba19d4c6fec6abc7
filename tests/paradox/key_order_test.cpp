// Keys in the table's sort order: the order real tables hold agrees with
// the collation of their language driver, check judges keys by it, and
// rewrites and posts put them so.
#include "paradox/src/key_order.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "paradox/language_driver.h"
#include "paradox/paradox_post.h"
#include "paradox/paradox_rewrite.h"
#include "paradox/paradox_table.h"
#include "paradox/paradox_verify.h"
#include "paradox/paradox_writer.h"
#include "paradox/src/block_files.h"
#include "tests/paradox/paradox_test_support.h"
#include "tests/paradox/post_test_support.h"
#include "tests/paradox/pxlib_oracle.h"
#include "tests/support/file_bytes.h"

namespace {

namespace px = host::paradox;
using host::FieldType;
using Kind = px::RowChange::Kind;

// The keys of a table's records along its chain.
QList<QByteArray> keysOf(const QString& path) {
  QList<QByteArray> keys;
  auto file = px::openBlocked(path);
  EXPECT_TRUE(file) << path.toStdString();
  if (!file) return keys;
  int size = 0;
  for (int i = 0; i < file->header.keyFields; ++i) size += file->header.fields[i].size;
  for (int n = file->header.firstBlock, seen = 0; n != 0 && seen <= file->header.fileBlocks;
       ++seen) {
    const QByteArray block = file->block(n).value_or(QByteArray(6, '\0'));
    for (int i = 0; i < file->rowsIn(block); ++i) keys << file->record(block, i).left(size);
    n = px::le16(block.constData());
  }
  return keys;
}

TEST(KeyOrder, RealTablesHoldTheirKeysInTheirDriversOrder) {
  SKIP_WITHOUT_FIXTURES();
  const struct {
    const char* table;
    px::KeyOrder::Kind kind;
  } cases[] = {
      // Text keys in ANSI 'intl' orders: "AAA Irgendein Text" ... "Zweite Zeile".
      {"rparadox/TypSammlung.DB", px::KeyOrder::Kind::Collated},
      {"db/HERCULES.DB", px::KeyOrder::Kind::Collated},
      {"areacodes/AREACODES.DB", px::KeyOrder::Kind::Bytes},
      {"geog/County.DB", px::KeyOrder::Kind::Bytes},
      {"zakazky/zakazky.db", px::KeyOrder::Kind::Bytes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    const QString path = paradoxFixture(c.table);
    auto file = px::openBlocked(path);
    ASSERT_TRUE(file);
    const px::KeyOrder order =
        px::KeyOrder::ofTable(file->header, px::defaultCodePage(file->header));
    EXPECT_EQ(order.kind(), c.kind);
    const QList<QByteArray> keys = keysOf(path);
    ASSERT_GT(keys.size(), 3);
    for (int i = 1; i < keys.size(); ++i)
      EXPECT_LT(order.compare(keys[i - 1], keys[i]), 0) << "key " << i;
    const px::VerifyReport report = px::verifyTable(path);
    EXPECT_FALSE(QString::fromStdString(findingsOf(report)).contains("sorts before"))
        << findingsOf(report);
  }
}

const host::TableDef kFruit{
    "FRUIT.DB", {{"Name", FieldType::Alpha, 12}, {"N", FieldType::Short, 0}}, 1};

// FRUIT.DB with the 'intl' driver, its keys in byte order as a writer that
// knew no better left them: capitals before small letters.
QString byteOrderedFruit(const QString& dir) {
  const QString path = QDir(dir).filePath("FRUIT.DB");
  px::WriteOptions options;
  options.codePage = 437;
  if (!px::writeTable(path, kFruit, {{"Apfel", 1}, {"Zebra", 2}, {"apfel", 3}, {"kiwi", 4}},
                      options))
    return {};
  QByteArray bytes = readFile(path);
  const qsizetype at = bytes.indexOf(QByteArray("ascii\0\0\0", 8));
  if (at < 0) return {};
  bytes.replace(at, 8, QByteArray("intl\0\0\0\0", 8));
  writeFile(path, bytes);
  return path;
}

QStringList namesOf(const QString& path) {
  QStringList names;
  auto table = px::ParadoxTable::open(path);
  EXPECT_TRUE(table);
  if (!table) return names;
  for (qint64 i = 0; i < (*table)->rowCount(); ++i) names << (*table)->row(i).value()[0].toString();
  return names;
}

TEST(KeyOrder, CheckJudgesKeysByTheSortOrderAndARewritePutsThemSo) {
  QTemporaryDir dir;
  const QString path = byteOrderedFruit(dir.path());
  ASSERT_FALSE(path.isEmpty());
  const px::VerifyReport report = px::verifyTable(path);
  EXPECT_FALSE(report.sound());
  EXPECT_TRUE(QString::fromStdString(findingsOf(report))
                  .contains("its key sorts before the previous record's in the table's sort "
                            "order (intl)"))
      << findingsOf(report);

  auto table = px::ParadoxTable::open(path);
  ASSERT_TRUE(table);
  QTemporaryDir out;
  ASSERT_TRUE(px::rewriteTable(path, **table, px::samePlan(kFruit), out.path()));
  const QString rewritten = out.filePath("FRUIT.DB");
  // Small before capital where the letters are the same, as ICU's root order has it.
  EXPECT_EQ(namesOf(rewritten), QStringList({"apfel", "Apfel", "kiwi", "Zebra"}));
  const px::VerifyReport again = px::verifyTable(rewritten);
  EXPECT_TRUE(again.sound()) << findingsOf(again);
  auto pxlib = PxTable::open(rewritten);
  ASSERT_TRUE(pxlib);
  EXPECT_EQ(pxlib->records(), 4);
  EXPECT_EQ(pxlib->value(1, 0).toByteArray(), QByteArray("Apfel"));
  int entries = 0;
  EXPECT_TRUE(pxlibReadsPrimaryIndex(out.filePath("FRUIT.PX"), &entries));

  // A post goes where the order puts it, not where its bytes would.
  const host::Status posted =
      px::postChange(rewritten, {}, change(Kind::Insert, -1, {"banane", 5}));
  ASSERT_TRUE(posted) << posted.message().toStdString();
  EXPECT_EQ(namesOf(rewritten), QStringList({"apfel", "Apfel", "banane", "kiwi", "Zebra"}));
  const px::VerifyReport posts = px::verifyTable(rewritten);
  EXPECT_TRUE(posts.sound()) << findingsOf(posts);

  // Where the table's own order and the collation disagree about a new
  // key's place ("aal" by its bytes after "Zebra"), the post is refused and
  // nothing changes.
  const QByteArray before = readFile(path);
  const host::Status refused = px::postChange(path, {}, change(Kind::Insert, -1, {"aal", 6}));
  EXPECT_FALSE(refused);
  EXPECT_TRUE(refused.message().contains("not in the order its sort order (intl) gives them"))
      << refused.message().toStdString();
  EXPECT_EQ(readFile(path), before);
  // A change that keeps every key where it is still goes in.
  auto rows = px::ParadoxTable::open(path);
  ASSERT_TRUE(rows);
  px::RowChange keep = change(Kind::Update, 1, {"Zebra", 20});
  keep.expected = (*rows)->row(1).value();
  rows->reset();
  const host::Status kept = px::postChange(path, {}, keep);
  EXPECT_TRUE(kept) << kept.message().toStdString();
}

}  // namespace
