#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "paradox/block_chain.h"
#include "paradox/block_journal.h"
#include "paradox/byte_source.h"
#include "paradox/paradox_format.h"

namespace host::paradox {

// What an index entry's count can say: an entry above level 1 at this has
// more rows below than it tells.
constexpr int kMostCount = 32767;

// Stored keys compare byte by byte, as the writer orders them.
int compareKeys(const QByteArray& a, const QByteArray& b);

// A file laid out in blocks after its header, a .DB or a .PX, read and
// written a block at a time.
struct BlockedFile {
  QString path;
  Header header;
  std::unique_ptr<ByteSource> source;
  // Blocks changed in memory by a post being made, decrypted: read in place
  // of the file's own until written.
  std::map<int, QByteArray> held;

  qint64 offsetOf(int number) const;
  // The header's common part as the file was opened with it, for a post to
  // set its counts in.
  QByteArray commonHeader() const { return header.bytes.left(kCommonHeaderSize); }
  // Block `number` decrypted, as held when it is; nothing when it is not
  // wholly in the file.
  std::optional<QByteArray> block(int number) const;
  // Block `number` as the file is to hold it, encrypted again.
  BlockWrite write(int number, QByteArray plain) const;
  BlockChain::Head head(const QByteArray& block) const {
    return BlockChain::parseHead(block.constData(), header.recordSize, header.blockSize);
  }
  // Rows (or entries) a block holds; -1 when its head does not add up.
  int rowsIn(const QByteArray& block) const { return head(block).rows; }
  void setRows(QByteArray& block, int rows) const;
  QByteArray record(const QByteArray& block, int i) const;
  // Whether data block `number` (its bytes `block`) is in the chain the
  // reader walks: the blocks beside link back to it, and it is the first or
  // the last when it names none before or after.
  bool inChain(int number, const QByteArray& block) const;
};

// The file at `path` with its header checked; nothing when it cannot be
// read whole.
std::optional<BlockedFile> openBlocked(const QString& path);
// The table at `path` as `header` (read already) says it is, without
// reading the header again; nothing when the file cannot be opened or its
// last block is cut short.
std::optional<BlockedFile> openBlocked(const QString& path, const Header& header);

// The way down a primary index to the level-1 entry of one data block.
struct IndexPath {
  struct Step {
    int block = 0;
    int entry = 0;
    QByteArray bytes;  // the index block, decrypted
  };
  std::vector<Step> steps;  // from the root down
};

// A table's primary index (.PX), changed in the few blocks on the way to
// one data block's entry.
class PrimaryTree {
 public:
  explicit PrimaryTree(BlockedFile file) : m_file(std::move(file)) {}

  int keySize() const { return m_file.header.recordSize - 6; }

  // From the root, the last entry whose key is at most `key` (the first
  // when none is), down to level 1.
  std::optional<IndexPath> descend(const QByteArray& key) const;
  // Whether the path ends at the entry of data block `block` with `rows`
  // rows that start with `firstKey`.
  bool names(const IndexPath& path, int block, int rows, const QByteArray& firstKey) const;
  // Counts `delta` more rows on the path and, when the data block's first
  // key changed, that key in every entry that names it. A count capped at
  // kMostCount stays so while the entries below it add up to as many.
  // False when a count would not fit.
  bool adjust(IndexPath& path, int delta, const QByteArray* newFirst) const;
  // An entry for data block `block` after the last, whose way `path` is,
  // with one row of `key`; the counts above follow, and the header's count
  // of entries. False when the level-1 block is full.
  bool append(IndexPath& path, const QByteArray& key, int block, QList<BlockWrite>& out) const;
  void writes(const IndexPath& path, QList<BlockWrite>& out) const;
  // Keeps the path's blocks as changed, for the next descent to see.
  void hold(const IndexPath& path);
  void hold(int block, const QByteArray& bytes) {
    m_file.held[block] = bytes;
    m_rowsBelow.clear();
  }
  // The entry the path ends at keeps its first `keep` rows; the rest go to
  // a new entry after it, in the same level-1 block, for data block `block`
  // whose first key is `key`. The counts above are not changed. False when
  // that block is full.
  bool splitEntry(IndexPath& path, int keep, const QByteArray& key, int block) const;
  const BlockedFile& file() const { return m_file; }

  // The entries an index block holds; -1 when its head does not add up.
  int entries(const QByteArray& bytes) const { return m_file.rowsIn(bytes); }
  // Entry `i` of an index block: the block it names and its count of rows.
  std::optional<qint16> child(const QByteArray& bytes, int i) const;
  std::optional<qint16> count(const QByteArray& bytes, int i) const;
  // The rows before the data block `path` ends at, by the counts of the
  // entries before the path's own; an entry whose count is capped
  // (kMostCount) is counted from the entries below it. Nothing when a count
  // does not add up or more index blocks would be read than the file has.
  std::optional<qint64> rowsBefore(const IndexPath& path) const;

  // The way down to the data block that holds row `row` (from 0), by the
  // rows each entry counts, with the rows before that block. An entry's
  // count must equal what the entries below it count, a capped one being
  // counted from them. Nothing when a count does not add up.
  struct RowWay {
    IndexPath path;
    qint64 before = 0;
  };
  std::optional<RowWay> descendToRow(qint64 row) const;
  // Every row the index counts; nothing when a count does not add up.
  std::optional<qint64> rows() const;

 private:
  // The rows entry `i` of an index block at `level` counts.
  std::optional<qint64> entryRows(const QByteArray& bytes, int i, int level, int& reads) const;
  // The rows of entries `0` to `end` (not counted) of an index block at `level`.
  std::optional<qint64> rowsOf(const QByteArray& bytes, int end, int level, int& reads) const;
  const char* entry(const QByteArray& bytes, int i) const;
  QByteArray entryKey(const QByteArray& bytes, int i) const;

  BlockedFile m_file;
  // What the entries below a capped entry add up to, by the level and the
  // number of the block they are in: a big table's jumps would otherwise
  // read every level-1 block before the one they go to, each time. Kept
  // until a block is held as changed.
  mutable std::map<std::pair<int, int>, qint64> m_rowsBelow;
};

// The primary index beside the table at `path`, with keys of `keySize`
// bytes; nothing when there is none that fits.
std::optional<PrimaryTree> openTree(const QString& path, int keySize);
// The same for the index at `indexPath` itself (a secondary index's tree).
std::optional<PrimaryTree> openTreeFile(const QString& indexPath, int keySize);

}  // namespace host::paradox
