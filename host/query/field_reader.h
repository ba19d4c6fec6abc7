#pragma once

#include <QByteArray>
#include <QList>
#include <QVariantList>
#include <optional>
#include <vector>

#include "host/query/filter_rows.h"
#include "paradox/foreign_table.h"

namespace host::paradox {
class ParadoxTable;
}

namespace host::query {

// Reads a table's rows in order, decoding only the fields asked for (the
// others stay null): a join reads only what it links, shows or compares.
// Over a Paradox table each block is read once and a field decoded only
// when asked, and text a condition must equal is first compared as stored
// bytes, so most rows a condition leaves out are passed over undecoded.
class FieldReader {
 public:
  FieldReader(ForeignTable& table, const QList<FieldCondition>& conditions);

  // Moves to the next row that may meet the conditions (the caller still
  // tests them on the values), or to a row every `tick` rows passed over,
  // so the caller can tell progress; false at the end.
  Result<bool> next(qint64 tick) {
    // Within the block at hand, without a call: most of a scan's rows.
    while (m_paradox && m_index + 1 < m_blockEnd && m_index + 1 < m_total) {
      ++m_index;
      m_mayMeet = m_equal.empty() || mayMeet(record());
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
  // Whether condition `c` (of those given) is decided by the stored bytes
  // alone: a row next() moves to meets it.
  bool decided(int c) const { return m_decided.value(c); }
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
  // A field that must hold the text of `bytes` as stored.
  struct EqualBytes {
    int offset;
    int size;
    QByteArray bytes;
  };
  bool mayMeet(const char* record) const;
  // next() where the block at hand is done: reads the next.
  Result<bool> nextBlock(qint64 tick);

  ForeignTable& m_table;
  paradox::ParadoxTable* m_paradox = nullptr;  // when the table is one read by its blocks
  std::vector<EqualBytes> m_equal;
  QList<bool> m_decided;  // per condition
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
