#pragma once

#include <QByteArray>

#include "paradox/status.h"

namespace host::paradox {

class ParadoxTable;

// A table's records in table order, a block at a time: the block that holds
// the row sought is found through the chain once and its records copied into
// the cursor, so the next row of a scan, or a row a search finds beside the
// last, costs an offset, and a record stays readable whatever the table reads
// meanwhile (a search, a blob from the .MB).
class RecordCursor {
 public:
  explicit RecordCursor(ParadoxTable& table);

  // Goes to `row` (0 <= row < the table's rows), reading its block unless
  // the cursor holds it already.
  Status seek(qint64 row);
  // The current row's bytes as stored (decrypted): recordSize() of them.
  const char* record() const { return recordAt(m_row); }
  int recordSize() const { return m_recordSize; }

  // The rows of the block held, [heldFirst(), heldEnd()), and their bytes;
  // an empty range before the first seek.
  qint64 heldFirst() const { return m_first; }
  qint64 heldEnd() const { return m_end; }
  const char* recordAt(qint64 row) const {
    return m_bytes.constData() + (row - m_first) * m_recordSize;
  }

 private:
  ParadoxTable& m_table;
  QByteArray m_bytes;  // the held block's records
  int m_recordSize = 0;
  qint64 m_rows = 0;
  qint64 m_first = 0;
  qint64 m_end = 0;
  qint64 m_row = 0;
};

}  // namespace host::paradox
