#pragma once

#include <QByteArray>
#include <vector>

#include "paradox/byte_source.h"
#include "paradox/table_scan.h"

namespace host::paradox {

// Chosen records of a damaged table seen as a sound table of their own: the
// header with its counts made true, then the blocks the chain reached,
// renumbered and chained in order, each holding only the records chosen
// from it, with the fields found bad mended. A protected table stays
// protected, each block encrypted for its new number. Read by the table
// reader, so the values come out exactly as it reads any table; nothing is
// held but the block being read.
class SalvageSource : public ByteSource {
 public:
  struct Patch {
    int slot;    // the record's place in its block
    int offset;  // in the record
    QByteArray bytes;
  };
  struct Block {
    int number;               // in the damaged file
    std::vector<int> chosen;  // the records chosen, in order
    std::vector<Patch> patches;
  };

  // Blocks with no record chosen are left out.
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
