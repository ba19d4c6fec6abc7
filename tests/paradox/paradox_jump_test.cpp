// Far jumps by row number down a keyed table's primary index land on the
// same row a plain walk along the chain reaches, on tables whose blocks were
// emptied and moved about; an index that disagrees with the table is not
// believed, and the walk finds the row instead.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <numeric>
#include <random>
#include <vector>

#include "paradox/paradox_crypt.h"
#include "paradox/paradox_format.h"
#include "paradox/paradox_post.h"
#include "paradox/paradox_table.h"
#include "paradox/paradox_values.h"
#include "paradox/paradox_writer.h"
#include "tests/paradox/post_test_support.h"
#include "tests/support/file_bytes.h"

namespace {

using host::FieldType;
namespace px = host::paradox;

// Wide keys give a deep index over few rows: 204-byte records, 20 to a
// 4 KB block.
const host::TableDef kCodes{
    "CODES.DB", {{"Code", FieldType::Alpha, 200}, {"Id", FieldType::Long, 0}}, 1};
constexpr int kPerBlock = 20;

QVariantList code(int id) { return {QStringLiteral("%1").arg(id, 6, 10, QChar('0')), id}; }

struct Files {
  int headerSize = 0;
  int blockSize = 0;
};

Files layoutOf(const QByteArray& file) {
  return {px::le16(file.constData() + 2), quint8(file[5]) * 1024};
}

// Moves every block of the table at `path` to another place in the file;
// the chain's links, the header's first and last block and the index's
// level-1 entries follow, so the table reads as before.
void moveBlocks(const QString& path, const QString& indexPath, unsigned seed) {
  QByteArray db = readFile(path);
  const Files f = layoutOf(db);
  const int blocks = px::le16(db.constData() + 0x0C);
  std::vector<int> place(std::size_t(blocks) + 1, 0);  // place[old] = new; place[0] = 0
  std::iota(place.begin() + 1, place.end(), 1);
  std::shuffle(place.begin() + 1, place.end(), std::mt19937(seed));
  QByteArray moved = db;
  for (int old = 1; old <= blocks; ++old) {
    const char* from = db.constData() + f.headerSize + qsizetype(old - 1) * f.blockSize;
    char* to = moved.data() + f.headerSize + qsizetype(place[std::size_t(old)] - 1) * f.blockSize;
    std::copy(from, from + f.blockSize, to);
    px::putLe16(to, quint16(place[px::le16(from)]));
    px::putLe16(to + 2, quint16(place[px::le16(from + 2)]));
  }
  for (int at : {0x0E, 0x10})
    px::putLe16(moved.data() + at, quint16(place[px::le16(db.constData() + at)]));
  writeFile(path, moved);

  QByteArray index = readFile(indexPath);
  auto h = px::parseHeader(index, index.size(), "CODES.PX");
  ASSERT_TRUE(h) << h.status().message().toStdString();
  const int keySize = h->recordSize - 6;
  std::function<void(int, int)> follow = [&](int number, int level) {
    char* b = index.data() + h->headerSize + qsizetype(number - 1) * h->blockSize;
    const int entries = qint16(px::le16(b + 4)) / h->recordSize + 1;
    for (int e = 0; e < entries; ++e) {
      char* child = b + 6 + e * h->recordSize + keySize;
      const int named = *px::decodeShort(child);
      if (level == 1)
        px::encodeShort(child, qint16(place[std::size_t(named)]));
      else
        follow(named, level - 1);
    }
  };
  follow(h->indexRoot, h->indexLevels);
  writeFile(indexPath, index);
}

// Takes the rows of `ids` away by posts, each in the block it was in.
void takeRows(const QString& path, QList<QVariantList>& rows, const std::vector<int>& ids) {
  for (int id : ids) {
    const auto at = std::find_if(rows.begin(), rows.end(),
                                 [&](const QVariantList& r) { return r[1].toInt() == id; });
    ASSERT_NE(at, rows.end());
    px::RowChange taken;
    taken.kind = px::RowChange::Kind::Delete;
    taken.row = at - rows.begin();
    taken.expected = *at;
    const host::Status posted = px::postChange(path, {}, taken);
    ASSERT_TRUE(posted) << posted.message().toStdString();
    rows.erase(at);
  }
}

class ParadoxJump : public testing::Test {
 protected:
  // 60 blocks; in the second shape blocks 4, 17, 30 and 44 are left half
  // full and every block lies elsewhere in the file than the chain's order.
  void make(bool reshaped) {
    for (int i = 0; i < 60 * kPerBlock; ++i) m_rows << code(i);
    ASSERT_TRUE(px::writeTable(path(), kCodes, m_rows));
    if (!reshaped) return;
    std::vector<int> ids;
    for (int block : {3, 16, 29, 43})
      for (int k = 2; k < 12; ++k) ids.push_back(block * kPerBlock + k);
    takeRows(path(), m_rows, ids);
    moveBlocks(path(), indexPath(), 21);
  }

  QString path() const { return m_dir.filePath("CODES.DB"); }
  QString indexPath() const { return m_dir.filePath("CODES.PX"); }

  std::unique_ptr<px::ParadoxTable> open() {
    auto opened = px::ParadoxTable::open(path());
    EXPECT_TRUE(opened) << opened.status().message().toStdString();
    return opened ? std::move(opened.value()) : nullptr;
  }
  // The same bytes read without their index: every row by a walk.
  std::unique_ptr<px::ParadoxTable> openWalking() {
    auto opened = px::ParadoxTable::open(px::memorySource(readFile(path())), nullptr, "CODES.DB");
    EXPECT_TRUE(opened) << opened.status().message().toStdString();
    return opened ? std::move(opened.value()) : nullptr;
  }

  // Row `row` read from a newly opened table, so a far row is jumped to,
  // checked against the walk's block and the rows written.
  void expectRow(px::ParadoxTable& walking, qint64 row) {
    auto table = open();
    ASSERT_TRUE(table);
    auto span = table->locate(row);
    auto walked = walking.locate(row);
    ASSERT_TRUE(span && walked) << "row " << row;
    EXPECT_EQ(span->number, walked->number) << "row " << row;
    EXPECT_EQ(span->firstRow, walked->firstRow) << "row " << row;
    EXPECT_EQ(span->rows, walked->rows) << "row " << row;
    auto values = table->row(row);
    ASSERT_TRUE(values) << values.status().message().toStdString();
    EXPECT_EQ(*values, m_rows[int(row)]) << "row " << row;
  }

  void expectEveryRow() {
    auto walking = openWalking();
    ASSERT_TRUE(walking);
    ASSERT_EQ(walking->rowCount(), m_rows.size());
    for (qint64 row = 0; row < m_rows.size(); ++row) {
      expectRow(*walking, row);
      if (HasFailure()) return;
    }
  }

  QTemporaryDir m_dir;
  QList<QVariantList> m_rows;
};

TEST_F(ParadoxJump, EveryRowIsTheOneAWalkReaches) {
  for (const bool reshaped : {false, true}) {
    SCOPED_TRACE(reshaped ? "half-full blocks out of file order" : "as written");
    QTemporaryDir dir;
    m_dir.swap(dir);
    m_rows.clear();
    make(reshaped);
    expectEveryRow();
    // One table jumping about: far rows, their neighbours, block edges.
    auto table = open();
    ASSERT_TRUE(table);
    const qint64 n = m_rows.size(), mid = n / 2;
    for (qint64 row : {mid, mid - 1, mid + 1, n / 4, 3 * n / 4, qint64(kPerBlock * 30),
                       qint64(kPerBlock * 30 - 1), n - 1, qint64(0), n / 3, mid}) {
      auto values = table->row(row);
      ASSERT_TRUE(values) << values.status().message().toStdString();
      EXPECT_EQ(*values, m_rows[int(row)]) << "row " << row;
    }
  }
}

TEST_F(ParadoxJump, AFarRowIsReachedWithoutPassingTheBlocksBeforeIt) {
  make(true);
  // The chain's third block is damaged: a walk from the front stops there.
  QByteArray db = readFile(path());
  const Files f = layoutOf(db);
  int third = px::le16(db.constData() + 0x0E);
  for (int i = 0; i < 2; ++i)
    third = px::le16(db.constData() + f.headerSize + qsizetype(third - 1) * f.blockSize);
  px::putLe16(db.data() + f.headerSize + qsizetype(third - 1) * f.blockSize + 4, 7);
  writeFile(path(), db);
  const int row = 14 * kPerBlock;
  auto table = open();
  ASSERT_TRUE(table);
  auto values = table->row(row);
  ASSERT_TRUE(values) << values.status().message().toStdString();
  EXPECT_EQ(*values, m_rows[row]);
  // Without its index the walk meets the damage.
  QFile::remove(indexPath());
  auto walking = open();
  ASSERT_TRUE(walking);
  EXPECT_EQ(walking->row(row).status().code(), host::Status::Code::Damaged);
}

TEST_F(ParadoxJump, AnEncryptedTableIsJumpedInDownItsEncryptedIndex) {
  for (int i = 0; i < 60 * kPerBlock; ++i) m_rows << code(i);
  px::WriteOptions options;
  options.encryptionKey = px::passwordChecksum("Geheim7");
  ASSERT_TRUE(px::writeTable(path(), kCodes, m_rows, options));
  // The third block is damaged, so only a jump reaches the row past it.
  QByteArray db = readFile(path());
  const Files f = layoutOf(db);
  char* third = db.data() + f.headerSize + qsizetype(2) * f.blockSize;
  px::decryptTableBlock(third, f.blockSize, options.encryptionKey, 3);
  px::putLe16(third + 4, 7);
  px::encryptTableBlock(third, f.blockSize, options.encryptionKey, 3);
  writeFile(path(), db);
  host::ForeignOpenOptions password;
  password.password = "Geheim7";
  for (const int row : {14 * kPerBlock, 30 * kPerBlock - 1, 45 * kPerBlock + 3}) {
    auto table = px::ParadoxTable::open(path(), password);
    ASSERT_TRUE(table) << table.status().message().toStdString();
    auto values = (*table)->row(row);
    ASSERT_TRUE(values) << values.status().message().toStdString();
    EXPECT_EQ(*values, m_rows[row]);
  }
}

TEST_F(ParadoxJump, AnIndexThatDisagreesWithTheTableIsNotBelieved) {
  make(true);
  const QByteArray index = readFile(indexPath());
  auto h = px::parseHeader(index, index.size(), "CODES.PX");
  ASSERT_TRUE(h);
  // The root's entries: key, block, count.
  const qsizetype root = h->headerSize + qsizetype(h->indexRoot - 1) * h->blockSize + 6;
  const int keySize = h->recordSize - 6;
  const auto patched = [&](std::initializer_list<std::pair<qsizetype, int>> shorts) {
    QByteArray bytes = index;
    for (const auto& [at, value] : shorts) px::encodeShort(bytes.data() + at, qint16(value));
    return bytes;
  };
  // An index written before rows were taken away.
  QTemporaryDir before;
  const QString oldPath = before.filePath("CODES.DB");
  ASSERT_TRUE(px::writeTable(oldPath, kCodes, [] {
    QList<QVariantList> rows;
    for (int i = 0; i < 60 * kPerBlock; ++i) rows << code(i);
    return rows;
  }()));
  const int entries = qint16(px::le16(index.constData() + root - 6 + 4)) / h->recordSize + 1;
  ASSERT_GE(entries, 2);
  const auto countOf = [&](int e) {
    return *px::decodeShort(index.constData() + root + e * h->recordSize + keySize + 2);
  };
  const auto blockOf = [&](int e) {
    return *px::decodeShort(index.constData() + root + e * h->recordSize + keySize);
  };
  const struct {
    const char* name;
    QByteArray index;  // empty: none
  } cases[] = {
      {"no index", {}},
      {"a count one short", patched({{root + keySize + 2, countOf(0) - 1}})},
      {"a row counted in the next entry",
       patched({{root + keySize + 2, countOf(0) - 1},
                {root + h->recordSize + keySize + 2, countOf(1) + 1}})},
      {"an entry naming another entry's block", patched({{root + keySize, blockOf(1)}})},
      {"an index of the table before its posts", readFile(before.filePath("CODES.PX"))},
      {"blocks of zeros", index.left(h->headerSize) + QByteArray(index.size() - h->headerSize, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.index.isEmpty())
      QFile::remove(indexPath());
    else
      writeFile(indexPath(), c.index);
    expectEveryRow();
  }
}

TEST(ParadoxJumpCapped, RowsPastCappedCountsAreTheOnesAWalkReaches) {
  QTemporaryDir dir;
  const QList<QVariantList> rows = writeWide(dir.path());
  const QString path = dir.filePath("WIDE.DB");
  auto walking = px::ParadoxTable::open(px::memorySource(readFile(path)), nullptr, "WIDE.DB");
  ASSERT_TRUE(walking);
  std::vector<qint64> asked;
  for (qint64 row = 0; row < rows.size(); row += 997) asked.push_back(row);
  // Both edges of the blocks about the middle and past the root's first entry.
  for (qint64 middle : {qint64(20000), qint64(36500)}) {
    const auto span = (*walking)->locate(middle);
    ASSERT_TRUE(span);
    for (qint64 row : {span->firstRow - 1, span->firstRow, span->firstRow + span->rows - 1,
                       span->firstRow + span->rows})
      asked.push_back(row);
  }
  asked.push_back(rows.size() - 1);
  for (qint64 row : asked) {
    auto table = px::ParadoxTable::open(path);
    ASSERT_TRUE(table);
    auto span = (*table)->locate(row);
    auto walked = (*walking)->locate(row);
    ASSERT_TRUE(span && walked) << "row " << row;
    EXPECT_EQ(span->number, walked->number) << "row " << row;
    EXPECT_EQ(span->firstRow, walked->firstRow) << "row " << row;
    EXPECT_EQ((*table)->row(row).value(), rows[int(row)]) << "row " << row;
  }
  // One table asked for them all, from the last back, counts the rows below
  // the capped entries once and gives the same blocks from what it kept.
  auto table = px::ParadoxTable::open(path);
  ASSERT_TRUE(table);
  for (auto row = asked.rbegin(); row != asked.rend(); ++row) {
    auto span = (*table)->locate(*row);
    auto walked = (*walking)->locate(*row);
    ASSERT_TRUE(span && walked) << "row " << *row;
    EXPECT_EQ(span->firstRow, walked->firstRow) << "row " << *row;
    EXPECT_EQ((*table)->row(*row).value(), rows[int(*row)]) << "row " << *row;
  }
}

}  // namespace
