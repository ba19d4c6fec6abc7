#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

#include "paradox/paradox_format.h"
#include "paradox/src/block_buffers.h"
#include "paradox/table_scan.h"

namespace host::paradox {

class KeyOrder;
class RecordChecker;
template <typename Result>
class InOrderWork;

// Which blocks hold records, in chain order, with the first key of each.
struct KeyedBlocks {
  std::vector<ScannedBlock> blocks;
  std::vector<QByteArray> firstKeys;
};

// What a verify holds each record of a table to: its fields against their
// types and, in a keyed table, its key after the one before. The blocks the
// walk hands it are checked in batches, on several threads where the checks
// need nothing but the bytes (no value in the .MB, keys in byte order);
// the findings come out in the order of the records all the same.
class RecordPass {
 public:
  struct Checked;

  // Reads the blocks itself, through `scan`, when the walk reads heads only.
  RecordPass(const TableScan& scan, const RecordChecker& checker, const KeyOrder& keyOrder,
             Findings& findings, KeyedBlocks& keyedBlocks);
  ~RecordPass();
  RecordPass(const RecordPass&) = delete;
  RecordPass& operator=(const RecordPass&) = delete;

  // Takes a block the walk read (a TableScan::BlockVisitor), keeping its
  // bytes until they are checked.
  void take(const ScannedBlock& block, QByteArray& bytes);
  // After the walk: every finding is in `findings`.
  void finish();

 private:
  struct Batch {
    std::vector<QByteArray> bytes;  // of each block
    std::vector<ScannedBlock> blocks;
  };
  Checked check(Batch batch) const;
  void merge(Checked&& checked);
  void addKeyFinding(int kind, int block, qint64 number);

  const TableScan& m_scan;
  const Header& m_header;
  const RecordChecker& m_checker;
  const KeyOrder& m_keyOrder;
  const QString m_tableName;
  const QString m_outOfOrder;
  const bool m_keyed;
  Findings& m_findings;
  KeyedBlocks& m_keyedBlocks;
  int m_blocksPerBatch = 1;
  Batch m_batch;
  BlockBuffers m_buffers;
  QByteArray m_lastKey;  // of the record before the batch merged next
  std::unique_ptr<InOrderWork<Checked>> m_work;
};

}  // namespace host::paradox
