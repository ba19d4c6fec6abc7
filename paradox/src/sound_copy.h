#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "paradox/paradox_writer.h"
#include "paradox/src/block_buffers.h"
#include "paradox/status.h"
#include "paradox/table_scan.h"

namespace host::paradox {

class KeyOrder;
class RecordChecker;
template <typename Result>
class InOrderWork;
struct TableSources;

// A repair of a sound table: its records copied as they are stored, block
// by block in the order the chain walk reaches them, into a table written
// beside with the same header, key and validity checks. Nothing is held but
// a few batches of blocks being checked and the run being written, and no
// value is made. The copy stops at the first batch with a record that is
// not sound or not after the one before it in key order; the repair then
// goes the long way, rewriting what can be read.
class SoundCopy {
 public:
  // Nothing when the table is not one a copy can write: values kept in the
  // .MB move into a new one, and secondary indexes are rebuilt from values.
  static std::unique_ptr<SoundCopy> start(const QString& path, const TableSources& sources,
                                          const TableScan& scan, const RecordChecker& checker,
                                          int codePage, const QString& dir);
  ~SoundCopy();

  // Takes a block the walk reached (a TableScan::BlockVisitor). Its records
  // are checked on other threads, in batches, and copied once they are.
  void take(const ScannedBlock& block, QByteArray& bytes);
  // After the walk: true when the table was sound and is written whole in
  // the folder; false when it was not, and the folder holds nothing of it.
  Result<bool> finish();

 private:
  struct Batch;
  SoundCopy(const TableScan& scan, const RecordChecker& checker);
  void checkBatch();
  void copyBatch(Batch&& checked);

  const TableScan& m_scan;
  const RecordChecker& m_checker;
  std::shared_ptr<const KeyOrder> m_keyOrder;
  std::unique_ptr<TableWriter> m_writer;
  QString m_validity;      // the .VAL to copy, if any
  QString m_validityCopy;  // where it goes
  qint64 m_records = 0;
  bool m_sound = true;
  // The blocks reached since the last batch went to be checked (and, when
  // the walk reads heads only, read): the checks run on other threads
  // while this one copies the batches checked before.
  struct Batch {
    std::vector<QByteArray> bytes;
    std::vector<int> numbers;
    std::vector<int> rows;
    bool sound = true;
  };
  Batch m_batch;
  BlockBuffers m_buffers;
  int m_blocksPerBatch = 1;
  std::unique_ptr<InOrderWork<Batch>> m_checks;
};

}  // namespace host::paradox
