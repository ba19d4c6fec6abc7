#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "paradox/byte_source.h"
#include "paradox/paradox_format.h"
#include "paradox/status.h"

namespace host::paradox {

// One thing found wrong in a table's files, with where it lies.
struct Finding {
  QString file;       // the file it lies in, e.g. "CUSTOMER.DB"
  int block = 0;      // data block (from 1); 0 when not in one
  qint64 record = 0;  // record in the table's order (from 1); 0 when not one record
  QString field;      // empty when not one field
  QString what;
  // "CUSTOMER.DB, block 3, record 12, field Born: the date is impossible"
  QString text() const;
};

// Collects findings, keeping at most a few thousand so that memory stays
// bounded on a file that is wrong everywhere; the rest are only counted.
class Findings {
 public:
  void add(Finding finding);
  void merge(const Findings& other);
  const QList<Finding>& kept() const { return m_kept; }
  qint64 count() const { return m_count; }

 private:
  QList<Finding> m_kept;
  qint64 m_count = 0;
};

// A data block reached through the chain, in chain order.
struct ScannedBlock {
  int number = 0;
  int rows = 0;            // whole records in the file
  int claimed = 0;         // records its header says it holds
  bool badCount = false;   // its header's count cannot be, so none of its records are read
  qint64 firstRecord = 0;  // the table order of its first record (from 0)
};

// What a table's header and block chain say, read without trusting either:
// the header is taken field by field and each count is held against the
// file, the chain is walked forwards from the first block and, where it
// breaks, backwards from the last. Unreadable (an error) only when the field
// list itself cannot be read, or the table is protected and `password` is
// not its password.
class TableScan {
 public:
  struct Options {
    QString password;
    // A secondary index (.Xnn) is laid out as a table of its own; its file
    // type is then not refused.
    bool indexTable = false;
    // The chain is walked by walk(), not by open(), so that a caller can
    // take each block's records as the walk reads them.
    bool walkLater = false;
    // The walk reads only each block's header, where it can (a table not
    // protected, a source that reads in parallel), and hands the visitor
    // no bytes: the caller reads the records itself, on threads of its own.
    bool headsOnly = false;
  };
  // Takes a block the chain reaches, numbered, with its bytes (decrypted),
  // which it may keep, leaving a buffer of its own (of any size) in their
  // place for the walk to read the next block into.
  using BlockVisitor = std::function<void(const ScannedBlock& block, QByteArray& bytes)>;

  static Result<std::unique_ptr<TableScan>> open(ByteSource& source, const QString& fileName,
                                                 const Options& options);

  const Header& header() const { return m_header; }
  const QByteArray& headerBytes() const { return m_header.bytes; }  // as far as the file has them
  const QString& fileName() const { return m_fileName; }
  const std::vector<ScannedBlock>& blocks() const { return m_blocks; }
  qint64 recordsFound() const { return m_recordsFound; }
  // Blocks the file holds, the last perhaps cut short.
  int blocksInFile() const { return m_blocksInFile; }
  // Blocks that may hold records but that neither walk reached.
  const QList<int>& lostBlocks() const { return m_lostBlocks; }
  const Findings& findings() const { return m_findings; }

  // Walks the chain (after open() with walkLater), handing `visit` each
  // block that holds records, in chain order and once each: those the walk
  // forwards reaches as it reads them, those only the walk back reaches
  // once it is done (read again, as their numbers are known only then).
  void walk(const BlockVisitor& visit);

  // The block's bytes, decrypted; what lies past the end of the file is zero.
  Result<QByteArray> readBlock(int number);
  // The same into `bytes`; false when it cannot be read. Safe from several
  // threads at once when the source reads in parallel.
  bool readBlockInto(int number, QByteArray& bytes) const;
  // Whether the walk hands the visitor no bytes (Options::headsOnly, where
  // it could be had).
  bool walksHeadsOnly() const { return m_headsOnly; }

 private:
  TableScan(ByteSource& source) : m_source(source) {}
  Status readHeader(const Options& options);
  void walkChain(const BlockVisitor& visitor);
  bool visit(int number, int from, bool forwards, std::vector<bool>& seen,
             std::vector<ScannedBlock>& into, int& next);
  void add(int block, const QString& what);

  ByteSource& m_source;
  QString m_fileName;
  Header m_header;
  int m_blocksInFile = 0;
  std::vector<ScannedBlock> m_blocks;
  qint64 m_recordsFound = 0;
  QList<int> m_lostBlocks;
  Findings m_findings;
  QByteArray m_block;  // the block the walk read last (its header only, heads only)
  bool m_headsOnly = false;
};

}  // namespace host::paradox
