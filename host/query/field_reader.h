#pragma once

#include <QList>
#include <QVariantList>
#include <optional>

#include "host/query/filter_rows.h"
#include "host/query/record_scan.h"
#include "paradox/foreign_table.h"

namespace host::query {

// Reads a table's rows in order, decoding only the fields asked for (the
// others stay null): a join reads only what it links, shows or compares.
// Over a Paradox table each block is read once, a field decoded only when
// asked, and the conditions are held against the stored records (see
// RecordTests), so the rows they leave out are passed over undecoded.
class FieldReader {
 public:
  FieldReader(ForeignTable& table, const QList<FieldCondition>& conditions);
  FieldReader(const FieldReader&) = delete;  // the tests point into the conditions held
  FieldReader& operator=(const FieldReader&) = delete;

  // Moves to the next row that may meet the conditions (the caller still
  // tests them on the values), or to a row every `tick` rows passed over,
  // so the caller can tell progress; false at the end.
  Result<bool> next(qint64 tick) {
    // Within the block at hand, without a call: most of a scan's rows.
    while (m_paradox && m_index + 1 < m_blockEnd && m_index + 1 < m_total) {
      ++m_index;
      m_mayMeet = !m_tests || m_tests->taken(record());
      if (m_mayMeet || m_index % tick == 0) return true;
    }
    return nextBlock(tick);
  }
  // Whether the row moved to may meet the conditions.
  bool mayMeetHere() const { return m_mayMeet; }
  qint64 index() const { return m_index; }
  qint64 total() const { return m_total; }
  // The row's `fields` into `values`, which has a place for every field.
  void read(const QList<int>& fields, QVariantList& values);
  // Whether the conditions are decided by the stored records: a row
  // mayMeetHere() tells of meets them.
  bool decided() const { return m_tests.has_value(); }
  // The row's record as stored, when the table is read by its blocks
  // (valid until next()); null otherwise.
  const char* record() const {
    return m_paradox ? m_blockBytes + (m_index - m_blockFirst) * m_recordSize : nullptr;
  }
  // Whether field `field` is a whole number read straight from the record
  // at hand (a short, long or autoincrement of a table read by its blocks),
  // and its value there (nothing for a blank).
  bool holdsWholeNumbers(int field) const { return m_wholeNumbers.value(field); }
  std::optional<qint32> wholeNumber(int field) const;

 private:
  // next() where the block at hand is done: reads the next.
  Result<bool> nextBlock(qint64 tick);

  ForeignTable& m_table;
  paradox::ParadoxTable* m_paradox = nullptr;  // when the table is one read by its blocks
  // The conditions, as the tests hold them, and the tests.
  QList<QList<FieldCondition>> m_alternatives;
  std::optional<RecordTests> m_tests;
  QList<int> m_offsets;  // each field's in a record
  QList<bool> m_wholeNumbers;
  QList<bool> m_shorts;
  int m_recordSize = 0;
  qint64 m_total = 0;
  qint64 m_index = -1;
  bool m_mayMeet = false;
  // The block of records at hand (Paradox), or the row read (others).
  const char* m_blockBytes = nullptr;
  qint64 m_blockFirst = 0;
  qint64 m_blockEnd = 0;
  QVariantList m_row;
};

}  // namespace host::query
