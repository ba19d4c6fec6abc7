#pragma once

#include <QList>
#include <QVariant>
#include <functional>
#include <list>
#include <unordered_map>

#include "paradox/status.h"

namespace host {

// The rows a window has read lately, in blocks of consecutive rows, so a
// scroll rereads nothing it showed a moment ago while memory stays bounded
// whatever the table's size: at most `maxBlocks` blocks are kept, the least
// recently used going first.
class RowCache {
 public:
  using Reader = std::function<Result<QVariantList>(qint64 index)>;

  RowCache(Reader reader, qint64 rowCount, int blockRows = 64, int maxBlocks = 8);

  // The row at `index`, or the Status that says why it cannot be read.
  const Result<QVariantList>& row(qint64 index);
  void clear();
  int blocksHeld() const { return int(m_blocks.size()); }

 private:
  struct Block {
    QList<Result<QVariantList>> rows;
    std::list<qint64>::iterator age;
  };
  Block& block(qint64 number);

  Reader m_reader;
  qint64 m_rowCount;
  int m_blockRows;
  int m_maxBlocks;
  std::unordered_map<qint64, Block> m_blocks;
  std::list<qint64> m_ages;  // block numbers, most recently used first
  Block m_passing;           // a block read but not kept
};

}  // namespace host
