#include "host/query/field_reader.h"

#include <cstring>

#include "paradox/paradox_table.h"
#include "paradox/paradox_values.h"

namespace host::query {

namespace px = host::paradox;

FieldReader::FieldReader(ForeignTable& table, const QList<FieldCondition>& conditions)
    : m_table(table), m_total(table.rowCount()) {
  auto* paradox = dynamic_cast<px::ParadoxTable*>(&table);
  if (!paradox) return;
  const px::Header& header = paradox->header();
  // A blob's value is read from the .MB, which the block at hand must
  // outlive: such tables are read a row at a time.
  for (const px::RawField& f : header.fields)
    if (px::isBlobCode(f.type)) return;
  m_paradox = paradox;
  m_recordSize = header.recordSize;
  for (int i = 0, at = 0; i < header.fields.size(); at += header.fields[i].size, ++i) {
    m_offsets << at;
    const quint8 type = header.fields[i].type;
    m_shorts << (type == px::kShort);
    m_wholeNumbers << (type == px::kShort || type == px::kLong || type == px::kAutoInc);
  }
  m_alternatives = {conditions};
  m_tests = RecordTests::make(*paradox, m_alternatives);
}

Result<bool> FieldReader::nextBlock(qint64 tick) {
  for (++m_index; m_index < m_total; ++m_index) {
    if (!m_paradox) {
      auto values = m_table.row(m_index);
      if (!values) return values.status();
      m_row = std::move(values).value();
      m_mayMeet = true;
      return true;
    }
    if (m_index >= m_blockEnd || m_index < m_blockFirst) {
      auto records = m_paradox->recordsAt(m_index);
      if (!records) return records.status();
      m_blockBytes = records->bytes;
      m_blockFirst = records->span.firstRow;
      m_blockEnd = records->span.firstRow + records->span.rows;
      // A block that holds no rows moves the walk on by one.
      if (m_index >= m_blockEnd) continue;
    }
    m_mayMeet = !m_tests || m_tests->taken(record());
    if (m_mayMeet || m_index % tick == 0) return true;
  }
  return false;
}

std::optional<qint32> FieldReader::wholeNumber(int field) const {
  const char* p = record() + m_offsets[field];
  if (m_shorts[field]) {
    const auto v = px::decodeShort(p);
    return v ? std::optional<qint32>(*v) : std::nullopt;
  }
  return px::decodeLong(p);
}

void FieldReader::read(const QList<int>& fields, QVariantList& values) {
  if (!m_paradox) {
    for (int f : fields) values[f] = m_row.value(f);
    return;
  }
  const char* at = record();
  for (int f : fields) values[f] = m_paradox->valueIn(at, f);
}

}  // namespace host::query
