#pragma once

#include <QList>
#include <QVariant>
#include <map>

#include "host/tables/cursor.h"

namespace host {

// The rows of a table frame's range, read in pages of the frame's own height
// and counted only as far as the frame needs: the first screen reads one
// page and no count, a scroll reads the page it shows, and only a jump to the
// end (or code asking for the count) counts the range. At most a few pages
// are kept.
class FrameRows {
 public:
  explicit FrameRows(const TableCursor& cursor) : m_cursor(cursor) {}

  // Forgets every row, for a new range; `pageRows` rows are read at a time,
  // each the values of the fields `fields` (definition indexes) alone, in
  // that order.
  void reset(int pageRows, const QList<int>& fields);
  // Whether the range holds row `index`; reads at most the page that holds
  // it, and counts the range only when that page leaves the answer open.
  bool has(qint64 index);
  // Row `index`: the values of the fields given to reset(), or null when
  // the range does not hold it or it cannot be read.
  const QVariantList* row(qint64 index);
  // The number of rows in the range.
  qint64 count();
  // The last row at or before `index`, or -1 when the range is empty.
  qint64 clamp(qint64 index);

 private:
  const QList<QVariantList>* page(qint64 number);

  const TableCursor& m_cursor;
  int m_pageRows = 1;
  QList<int> m_fields;
  qint64 m_known = 0;  // rows known to be there
  bool m_exact = true;
  std::map<qint64, QList<QVariantList>> m_pages;
};

}  // namespace host
