#pragma once

#include <QByteArray>
#include <utility>
#include <vector>

#include "host/tables/paradox/byte_source.h"
#include "host/tables/paradox/table_scan.h"

namespace host::paradox {

// A table's readable records seen as a sound, unprotected table of their
// own: the header with its counts made true, then the blocks the chain
// reached, renumbered and chained in order, each holding only its whole
// records, with the fields found bad blanked. Read by the table reader, so
// the values come out exactly as it reads any table; nothing is copied but
// the block being read.
class SalvageSource : public ByteSource {
 public:
  struct Block {
    int number;                               // in the damaged file
    int rows;                                 // at least one
    std::vector<std::pair<int, int>> blanks;  // offset in the block, length
  };

  SalvageSource(TableScan& scan, std::vector<Block> blocks);

  qint64 size() const override;
  bool read(qint64 offset, char* buffer, qint64 length) override;

 private:
  bool build(int index);

  TableScan& m_scan;
  std::vector<Block> m_blocks;
  QByteArray m_header;
  int m_built = -1;
  QByteArray m_block;
};

}  // namespace host::paradox
