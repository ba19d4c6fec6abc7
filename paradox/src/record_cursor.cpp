#include "paradox/record_cursor.h"

#include <cstring>

#include "paradox/paradox_table.h"

namespace host::paradox {

RecordCursor::RecordCursor(ParadoxTable& table)
    : m_table(table), m_recordSize(table.header().recordSize), m_rows(table.rowCount()) {}

Status RecordCursor::seek(qint64 row) {
  if (row >= m_first && row < m_end) {
    m_row = row;
    return Status::ok();
  }
  if (row < 0 || row >= m_rows)
    return Status::error(
        Status::Code::Invalid,
        QStringLiteral("%1 has no row %2.").arg(m_table.definition().name).arg(row + 1));
  auto records = m_table.recordsAt(row);
  if (!records) return records.status();
  const qint64 rows = records->span.rows;
  if (rows <= 0 || row < records->span.firstRow || row >= records->span.firstRow + rows)
    return Status::error(Status::Code::Damaged,
                         QStringLiteral("%1: the block found for row %2 does not hold it.")
                             .arg(m_table.definition().name)
                             .arg(row + 1));
  // The buffer keeps its room from block to block: a scan allocates once.
  m_bytes.resize(rows * m_recordSize);
  std::memcpy(m_bytes.data(), records->bytes, size_t(m_bytes.size()));
  m_first = records->span.firstRow;
  m_end = m_first + rows;
  m_row = row;
  return Status::ok();
}

}  // namespace host::paradox
