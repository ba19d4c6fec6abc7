#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <functional>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

#include "paradox/paradox_crypt.h"
#include "paradox/paradox_format.h"
#include "paradox/paradox_table.h"
#include "paradox/paradox_writer.h"
#include "paradox/record_cursor.h"
#include "paradox/src/chain_map.h"
#include "tests/support/file_bytes.h"

using host::FieldType;
using host::Status;
using host::TableDef;
using namespace std::chrono_literals;
namespace px = host::paradox;

namespace {

constexpr int kRows = 3000;

struct Layout {
  QByteArray header;
  int blockSize = 0;
  int recordSize = 0;
  std::vector<QByteArray> records;  // in row order
};

// Reads a table our writer made: its header and every record in chain order.
Layout readLayout(const QByteArray& file) {
  Layout l;
  const char* p = file.constData();
  const int headerSize = px::le16(p + 2);
  l.header = file.left(headerSize);
  l.recordSize = px::le16(p);
  l.blockSize = quint8(p[5]) * 1024;
  for (int block = px::le16(p + 0x0E); block != 0;) {
    const char* b = p + headerSize + qint64(block - 1) * l.blockSize;
    const int used = qint16(px::le16(b + 4));
    for (int r = 0; used >= 0 && r <= used / l.recordSize; ++r)
      l.records.push_back(QByteArray(b + 6 + r * l.recordSize, l.recordSize));
    block = px::le16(b);
  }
  return l;
}

// The same rows as a table whose blocks were split and merged over time: the
// chain's blocks hold differing numbers of rows (one none at all), lie in
// the file in shuffled order, and free blocks outside the chain lie between.
QByteArray splitAndMerged(const Layout& l, std::vector<int>* chainOrder) {
  const int perBlock = (l.blockSize - 6) / l.recordSize;
  const int fills[] = {perBlock, 1, perBlock / 2, 0, perBlock - 1, 3, perBlock};
  std::vector<std::vector<const QByteArray*>> blocks;
  std::size_t next = 0;
  for (int k = 0; next < l.records.size(); ++k) {
    std::vector<const QByteArray*> rows;
    for (int r = 0; r < fills[k % 7] && next < l.records.size(); ++r)
      rows.push_back(&l.records[next++]);
    blocks.push_back(rows);
  }
  constexpr int kFree = 3;
  const int fileBlocks = int(blocks.size()) + kFree;
  std::vector<int> place(static_cast<std::size_t>(fileBlocks));
  std::iota(place.begin(), place.end(), 1);
  std::shuffle(place.begin(), place.end(), std::mt19937(18));
  place.resize(blocks.size());  // chain block k lives at place[k]; the rest are free
  QByteArray body(qsizetype(fileBlocks) * l.blockSize, '\0');
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    char* b = body.data() + qsizetype(place[k] - 1) * l.blockSize;
    px::putLe16(b, k + 1 < blocks.size() ? quint16(place[k + 1]) : 0);
    px::putLe16(b + 2, k > 0 ? quint16(place[k - 1]) : 0);
    px::putLe16(b + 4, quint16(int(blocks[k].size() - 1) * l.recordSize));
    for (std::size_t r = 0; r < blocks[k].size(); ++r)
      std::copy(blocks[k][r]->begin(), blocks[k][r]->end(), b + 6 + r * l.recordSize);
  }
  QByteArray header = l.header;
  px::putLe16(header.data() + 0x0C, quint16(fileBlocks));
  px::putLe16(header.data() + 0x0E, quint16(place.front()));
  px::putLe16(header.data() + 0x10, quint16(place.back()));
  *chainOrder = place;
  return header + body;
}

class ParadoxChain : public testing::Test {
 protected:
  void SetUp() override {
    const TableDef def{"chain.db", {{"Id", FieldType::Long, 0}, {"Name", FieldType::Alpha, 60}}, 0};
    QList<QVariantList> rows;
    for (int i = 1; i <= kRows; ++i) rows.append({i, QString("row %1").arg(i)});
    const QString written = m_dir.filePath("written.db");
    ASSERT_TRUE(px::writeTable(written, def, rows).isOk());
    QFile file(written);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    m_plain = file.readAll();
    m_layout = readLayout(m_plain);
    ASSERT_EQ(m_layout.records.size(), std::size_t(kRows));
    m_table = splitAndMerged(m_layout, &m_chain);
    m_plainChain.resize(std::size_t(px::le16(m_plain.constData() + 0x0C)));
    std::iota(m_plainChain.begin(), m_plainChain.end(), 1);
  }

  const QList<host::FieldDef> kLockedFields{{"Id", FieldType::Long, 0},
                                            {"Name", FieldType::Alpha, 60}};

  // locked.db: the rows of chain.db, encrypted with the password "Geheim7".
  QString writeLocked() {
    const TableDef def{"locked.db", kLockedFields, 0};
    QList<QVariantList> rows;
    for (int i = 1; i <= kRows; ++i) rows.append({i, QString("row %1").arg(i)});
    const QString path = m_dir.filePath("locked.db");
    px::WriteOptions options;
    options.encryptionKey = px::passwordChecksum("Geheim7");
    EXPECT_TRUE(px::writeTable(path, def, rows, options).isOk());
    return path;
  }

  struct Shape {
    const char* name;
    const QByteArray* bytes;
    const std::vector<int>* chain;
  };
  // The blocks one after another in the file, as a table is written (a walk
  // reads many heads at once), and split, merged and shuffled.
  std::vector<Shape> shapes() const {
    return {{"blocks in file order", &m_plain, &m_plainChain},
            {"blocks split, merged and shuffled", &m_table, &m_chain}};
  }

  std::unique_ptr<px::ParadoxTable> open(const QByteArray& bytes) {
    auto opened = px::ParadoxTable::open(px::memorySource(bytes), nullptr, "chain.db");
    EXPECT_TRUE(opened) << opened.status().message().toStdString();
    return opened ? std::move(opened.value()) : nullptr;
  }

  char* blockBytes(QByteArray& bytes, int number) const {
    return bytes.data() + m_layout.header.size() + qsizetype(number - 1) * m_layout.blockSize;
  }
  const char* blockBytes(const QByteArray& bytes, int number) const {
    return bytes.data() + m_layout.header.size() + qsizetype(number - 1) * m_layout.blockSize;
  }

  QTemporaryDir m_dir;
  Layout m_layout;
  QByteArray m_table;
  std::vector<int> m_chain;
  QByteArray m_plain;
  std::vector<int> m_plainChain;
};

// Reads rows in `order` and checks each is the row written at its place.
void expectRowsInOrder(px::ParadoxTable& table, const std::vector<int>& order) {
  for (int index : order) {
    auto row = table.row(index);
    ASSERT_TRUE(row) << "row " << index << ": " << row.status().message().toStdString();
    ASSERT_EQ(row->at(0).toInt(), index + 1) << "row " << index;
    ASSERT_EQ(row->at(1).toString(), QString("row %1").arg(index + 1)) << "row " << index;
  }
}

}  // namespace

TEST_F(ParadoxChain, EveryRowIsRightWhicheverEndItIsReachedFrom) {
  std::vector<int> forward(kRows);
  std::iota(forward.begin(), forward.end(), 0);
  std::vector<int> backward(forward.rbegin(), forward.rend());
  std::vector<int> shuffled = forward;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  const std::vector<int> endsFirst = {kRows - 1, 0, kRows - 2, 1, kRows / 2, kRows / 2 + 1};
  // A jump to the middle, then about it both ways, far and near, and back
  // into the stretches walked already.
  const int mid = kRows / 2;
  const std::vector<int> middleFirst = {
      mid,       mid - 1, mid + 1,   kRows / 4,       kRows * 3 / 4, mid - 200,
      mid + 200, 0,       kRows - 1, kRows / 4 - 100, mid,           kRows * 3 / 4 + 100};
  const std::pair<const char*, std::vector<int>> orders[] = {
      {"from the first row on", forward},
      {"from the last row back", backward},
      {"in no order", shuffled},
      {"the ends first, then the middle", endsFirst},
      {"the middle first, then about it", middleFirst},
  };
  for (const Shape& shape : shapes()) {
    for (const auto& [name, order] : orders) {
      SCOPED_TRACE(std::string(shape.name) + ", " + name);
      auto table = open(*shape.bytes);
      ASSERT_TRUE(table);
      expectRowsInOrder(*table, order);
    }
  }
}

TEST_F(ParadoxChain, AnEncryptedTableGivesEveryRowWhicheverEndItIsReachedFrom) {
  // Blocks a jump passes are read by their heads alone, decrypted apart
  // from the whole blocks the rows come from.
  const QString path = writeLocked();
  std::vector<int> backward(kRows);
  std::iota(backward.rbegin(), backward.rend(), 0);
  std::vector<int> shuffled(backward.rbegin(), backward.rend());
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(11));
  for (const auto* order : {&backward, &shuffled}) {
    host::ForeignOpenOptions password;
    password.password = "Geheim7";
    auto table = px::ParadoxTable::open(path, password);
    ASSERT_TRUE(table) << table.status().message().toStdString();
    expectRowsInOrder(**table, *order);
  }
}

TEST_F(ParadoxChain, ABrokenBackLinkStillGivesEveryRowRight) {
  // A middle block names a wrong previous block: the walk back cannot be
  // trusted past it, and the rows are found from the front instead.
  std::vector<int> backward(kRows);
  std::iota(backward.rbegin(), backward.rend(), 0);
  const std::vector<int> middleFirst = {kRows / 2, kRows / 2 + 1, kRows - 1, 0, kRows / 2 - 1};
  for (const Shape& shape : shapes()) {
    for (const std::vector<int>& order : {backward, middleFirst}) {
      SCOPED_TRACE(shape.name);
      QByteArray bytes = *shape.bytes;
      const std::vector<int>& chain = *shape.chain;
      const int middle = chain[chain.size() / 2];
      px::putLe16(blockBytes(bytes, middle) + 2, quint16(chain[0]));
      auto table = open(bytes);
      ASSERT_TRUE(table);
      expectRowsInOrder(*table, order);
    }
  }
}

TEST_F(ParadoxChain, AFileCutInsideItsLastBlockGivesDamagedForItsRowsAndTheRestRight) {
  // The walk reads many heads at once; it must not read past the file's
  // end, nor take rows the file holds only part of.
  const std::vector<int>& chain = m_plainChain;
  const int cutBlock = chain.back();
  const qsizetype cutAt =
      m_layout.header.size() + qsizetype(cutBlock - 1) * m_layout.blockSize + 6 + 3;
  const QByteArray bytes = m_plain.left(cutAt);
  for (const bool fromTheEnd : {false, true}) {
    SCOPED_TRACE(fromTheEnd ? "from the end" : "from the start");
    auto table = open(bytes);
    ASSERT_TRUE(table);
    int lastWhole = -1;  // the last row before the cut block
    for (std::size_t k = 0; k + 1 < chain.size(); ++k)
      lastWhole += qint16(px::le16(blockBytes(m_plain, chain[k]) + 4)) / m_layout.recordSize + 1;
    int damaged = 0;
    for (int n = 0; n < kRows; ++n) {
      const int index = fromTheEnd ? kRows - 1 - n : n;
      auto row = table->row(index);
      if (index <= lastWhole) {
        ASSERT_TRUE(row) << "row " << index << ": " << row.status().message().toStdString();
        EXPECT_EQ(row->at(0).toInt(), index + 1);
      } else if (row) {
        EXPECT_EQ(row->at(0).toInt(), index + 1);
      } else {
        EXPECT_EQ(row.status().code(), Status::Code::Damaged);
        ++damaged;
      }
    }
    EXPECT_GT(damaged, 0);
  }
}

TEST_F(ParadoxChain, AHeaderCountingMoreRowsThanTheChainHoldsGivesDamagedNotACrash) {
  QByteArray bytes = m_table;
  px::putLe32(bytes.data() + 6, kRows + 5);
  {
    auto table = open(bytes);
    ASSERT_TRUE(table);
    for (int index = 0; index < kRows + 5; ++index) {
      auto row = table->row(index);
      if (index < kRows) {
        ASSERT_TRUE(row) << "row " << index;
        EXPECT_EQ(row->at(0).toInt(), index + 1);
      } else {
        ASSERT_FALSE(row) << "row " << index << " is not in the chain";
        EXPECT_EQ(row.status().code(), Status::Code::Damaged);
      }
    }
  }
  // From the end the count cannot be checked until the walks meet; every
  // answer is still a row of the table or Damaged.
  auto table = open(bytes);
  ASSERT_TRUE(table);
  for (int index = kRows + 4; index >= 0; --index) {
    auto row = table->row(index);
    if (!row) {
      EXPECT_EQ(row.status().code(), Status::Code::Damaged);
    }
  }
  auto first = table->row(0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->at(0).toInt(), 1);
}

TEST_F(ParadoxChain, AChainThatLoopsGivesDamagedOrTheRightRowNeverAWrongOne) {
  for (const Shape& shape : shapes()) {
    for (const bool fromTheEnd : {false, true}) {
      SCOPED_TRACE(std::string(shape.name) + (fromTheEnd ? ", from the end" : ", from the start"));
      QByteArray bytes = *shape.bytes;
      const std::vector<int>& chain = *shape.chain;
      const int middle = chain[chain.size() / 2];
      px::putLe16(blockBytes(bytes, middle), quint16(chain[1]));  // leads back to the start
      auto table = open(bytes);
      ASSERT_TRUE(table);
      int damaged = 0;
      for (int n = 0; n < kRows; ++n) {
        const int index = fromTheEnd ? kRows - 1 - n : n;
        auto row = table->row(index);
        if (row) {
          EXPECT_EQ(row->at(0).toInt(), index + 1);
        } else {
          EXPECT_EQ(row.status().code(), Status::Code::Damaged);
          ++damaged;
        }
      }
      // The walk forward cannot pass the loop; the walk back needs not.
      if (!fromTheEnd) {
        EXPECT_GT(damaged, 0);
      }
    }
  }
}

namespace {

// Waits (at most 10 s) for the map's reading to end.
bool waitFor(const std::function<bool()>& ready) {
  for (int i = 0; i < 10000 && !ready(); ++i) std::this_thread::sleep_for(1ms);
  return ready();
}

}  // namespace

TEST_F(ParadoxChain, TheChainMapPlacesEveryRowWhereTheWalkFindsIt) {
  // And an encrypted table's, whose heads decrypt apart.
  const QString path = writeLocked();
  const QByteArray locked = readFile(path);
  // And a long one's, read in slices side by side.
  QList<QVariantList> many;
  for (int i = 1; i <= 1100 * 63; ++i) many.append({i, QString("row %1").arg(i)});
  const QString longPath = m_dir.filePath("long.db");
  ASSERT_TRUE(px::writeTable(longPath, {"long.db", kLockedFields, 0}, many).isOk());
  const QByteArray longTable = readFile(longPath);
  std::vector<Shape> all = shapes();
  all.push_back({"encrypted", &locked, nullptr});
  all.push_back({"long", &longTable, nullptr});
  for (const Shape& shape : all) {
    SCOPED_TRACE(shape.name);
    host::ForeignOpenOptions password;
    password.password = "Geheim7";
    const bool encrypted = shape.bytes == &locked;
    auto opened = px::ParadoxTable::open(px::memorySource(*shape.bytes), nullptr, "chain.db",
                                         encrypted ? password : host::ForeignOpenOptions{});
    ASSERT_TRUE(opened);
    auto& walking = *opened;
    px::ChainMap map(px::memorySource(*shape.bytes), walking->header());
    ASSERT_TRUE(waitFor([&] { return map.ready(); }));
    const qint64 rowCount = walking->rowCount();
    for (qint64 index = 0; index < rowCount; ++index) {
      auto place = map.find(index);
      auto walked = walking->locate(index);
      ASSERT_TRUE(place && walked) << "row " << index;
      ASSERT_EQ(place->span.number, walked->number) << "row " << index;
      ASSERT_EQ(place->span.firstRow, walked->firstRow) << "row " << index;
      ASSERT_EQ(place->span.rows, walked->rows) << "row " << index;
      if (!shape.chain) continue;
      const std::vector<int>& chain = *shape.chain;
      const auto k =
          std::size_t(std::find(chain.begin(), chain.end(), walked->number) - chain.begin());
      ASSERT_EQ(place->previous, k > 0 ? chain[k - 1] : 0) << "row " << index;
      ASSERT_EQ(place->next, k + 1 < chain.size() ? chain[k + 1] : 0) << "row " << index;
    }
    EXPECT_FALSE(map.find(rowCount));
    EXPECT_EQ(map.find(rowCount - 1)->next, 0);
  }
}

TEST_F(ParadoxChain, AChainThatDoesNotAddUpGetsNoMap) {
  const std::vector<int>& chain = m_chain;
  const int middle = chain[chain.size() / 2];
  const struct {
    const char* name;
    std::function<void(QByteArray&)> damage;
  } cases[] = {
      {"a wrong back link", [&](QByteArray& b) { px::putLe16(blockBytes(b, middle) + 2, 0); }},
      {"a loop back to the start",
       [&](QByteArray& b) { px::putLe16(blockBytes(b, middle), quint16(chain[1])); }},
      {"a block that claims more rows than it holds",
       [&](QByteArray& b) { px::putLe16(blockBytes(b, middle) + 4, 0x7ff0); }},
      {"more rows in the header than in the chain",
       [&](QByteArray& b) { px::putLe32(b.data() + 6, kRows + 1); }},
      {"a link past the file's blocks",
       [&](QByteArray& b) {
         px::putLe16(blockBytes(b, middle), quint16(px::le16(b.constData() + 0x0C) + 1));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray bytes = m_table;
    c.damage(bytes);
    auto walking = open(bytes);
    ASSERT_TRUE(walking);
    px::ChainMap map(px::memorySource(bytes), walking->header());
    ASSERT_TRUE(waitFor([&] { return map.ready(); }));
    EXPECT_FALSE(map.find(0));
    EXPECT_FALSE(map.find(kRows / 2));
  }
}

TEST_F(ParadoxChain, AFarJumpLandsWhereTheMapSaysWhileTheBlockStillAgrees) {
  const QString path = m_dir.filePath("mapped.db");
  writeFile(path, m_table);
  // A row in the first third: the walk to it comes from the front.
  const int index = kRows / 3;
  auto table = px::ParadoxTable::open(path);
  ASSERT_TRUE(table) << table.status().message().toStdString();
  (*table)->prepareFarJumps();
  ASSERT_TRUE(waitFor([&] { return (*table)->farJumpsPrepared(); }));
  {
    // Every row, jumping about.
    auto mapped = px::ParadoxTable::open(path);
    ASSERT_TRUE(mapped);
    (*mapped)->prepareFarJumps();
    ASSERT_TRUE(waitFor([&] { return (*mapped)->farJumpsPrepared(); }));
    std::vector<int> shuffled(kRows);
    std::iota(shuffled.begin(), shuffled.end(), 0);
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
    expectRowsInOrder(**mapped, shuffled);
  }
  // The chain's third block is damaged after the map was made: the jump
  // does not pass it.
  QByteArray bytes = m_table;
  px::putLe16(blockBytes(bytes, m_chain[2]) + 4, 7);
  writeFile(path, bytes);
  expectRowsInOrder(**table, {index});
  // Without the map the walk meets the damage.
  auto walking = px::ParadoxTable::open(path);
  ASSERT_TRUE(walking);
  EXPECT_EQ((*walking)->row(index).status().code(), Status::Code::Damaged);

  // A block whose head no longer agrees with the map is walked to instead.
  writeFile(path, m_table);
  auto again = px::ParadoxTable::open(path);
  ASSERT_TRUE(again);
  (*again)->prepareFarJumps();
  ASSERT_TRUE(waitFor([&] { return (*again)->farJumpsPrepared(); }));
  auto span = open(m_table)->locate(index);
  ASSERT_TRUE(span);
  bytes = m_table;
  char* head = blockBytes(bytes, span->number);
  px::putLe16(head + 4, quint16(px::le16(head + 4) - m_layout.recordSize));  // a row fewer
  writeFile(path, bytes);
  auto now = open(bytes);
  ASSERT_TRUE(now);
  const qint64 rowsNow = kRows;  // the header still counts the row the block lost
  for (qint64 row : {qint64(index), span->firstRow + span->rows - 1, rowsNow / 2}) {
    auto read = (*again)->row(row);
    auto walked = now->row(row);
    ASSERT_EQ(bool(read), bool(walked)) << "row " << row;
    if (read) {
      EXPECT_EQ(*read, *walked) << "row " << row;
    }
  }
}

TEST_F(ParadoxChain, ARecordCursorHoldsEachRowsBlockInChainOrder) {
  std::vector<int> shuffled(kRows);
  std::iota(shuffled.begin(), shuffled.end(), 0);
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
  std::vector<int> forward(kRows);
  std::iota(forward.begin(), forward.end(), 0);
  for (const Shape& shape : shapes()) {
    for (const std::vector<int>* order : {&forward, &shuffled}) {
      SCOPED_TRACE(std::string(shape.name) + (order == &forward ? ", forward" : ", in no order"));
      auto table = open(*shape.bytes);
      ASSERT_TRUE(table);
      px::RecordCursor cursor(*table);
      qint64 blocksRead = 0;
      for (const int row : *order) {
        const qint64 heldBefore = cursor.heldFirst();
        ASSERT_TRUE(cursor.seek(row)) << "row " << row;
        if (cursor.heldFirst() != heldBefore || blocksRead == 0) ++blocksRead;
        ASSERT_LE(cursor.heldFirst(), row);
        ASSERT_GT(cursor.heldEnd(), row);
        ASSERT_EQ(QByteArray(cursor.record(), cursor.recordSize()),
                  m_layout.records[std::size_t(row)])
            << "row " << row;
        // A search of the table between two reads leaves the record as it was.
        ASSERT_TRUE(table->record(kRows - 1 - row));
        ASSERT_EQ(QByteArray(cursor.recordAt(row), cursor.recordSize()),
                  m_layout.records[std::size_t(row)]);
      }
      // A scan reads each block once.
      if (order == &forward) {
        EXPECT_LT(blocksRead, kRows / 10);
      }
      // A row the table lacks is refused, and the row held stays.
      const qint64 held = cursor.heldFirst();
      EXPECT_EQ(cursor.seek(kRows).code(), Status::Code::Invalid);
      EXPECT_EQ(cursor.seek(-1).code(), Status::Code::Invalid);
      EXPECT_EQ(cursor.heldFirst(), held);
      EXPECT_EQ(QByteArray(cursor.record(), cursor.recordSize()),
                m_layout.records[std::size_t(order->back())]);
    }
  }
}
