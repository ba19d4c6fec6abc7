#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

#include "paradox/status.h"
#include "paradox/table_def.h"

namespace host::paradox {
struct Header;
class ParadoxTable;
class KeyIndex;
}  // namespace host::paradox

namespace vardeck_sql {

// Which key fields of a table can be searched by their stored bytes: a keyed
// table keeps its rows in the order of its key's bytes, which is the order
// of the values for numbers, dates, times and logicals, and for Alpha text
// only under the "ascii" sort order (that of a table whose header names none
// and gives it code 0).
struct KeyShape {
  host::TableDef def;
  QList<int> sizes;  // the record bytes of each key field
  // How many leading key fields can be searched by their bytes.
  int searchable = 0;
  bool asciiOrder = false;  // whether the table's text sorts by its bytes
};

// `table` opened from `path`.
KeyShape keyShapeOf(host::paradox::ParadoxTable& table, const QString& path);

// Whether stored values of `type` sort by their bytes as SQLite sorts the
// values, text only where it sorts as ascii.
bool bytesSortAsValues(host::FieldType type, bool asciiOrder);

// Whether the table or index file at `path`, whose header is `header`,
// sorts text under the "ascii" order.
bool sortsAsAscii(const host::paradox::Header& header, const QString& path);

// Which constraint a bound is: a value equal, or above or below (inclusive
// or not) a value.
enum class BoundKind { Equal, Above, AtLeast, Below, AtMost };

// The stored bytes of `value` (as SQLite gives it: qint64, double, QString)
// for key field `field`, when the field's order matches SQLite's order of
// such values; nothing when it does not (a text bound on a number, a value
// the field cannot hold exactly, a non-ASCII bound of a range on text): the
// table is then read whole and SQLite checks every row.
std::optional<QByteArray> keyBytes(const KeyShape& shape, int field, const QVariant& value,
                                   BoundKind kind, int codePage);
// The same appended to `out`; false, with `out` as it was, when there are none.
bool appendKeyBytes(const KeyShape& shape, int field, const QVariant& value, BoundKind kind,
                    int codePage, QByteArray& out);
// The same for a field `def` of `size` bytes that sorts by its bytes,
// wherever it lies (the first field of a secondary index).
bool appendFieldBytes(const host::FieldDef& def, int size, const QVariant& value, BoundKind kind,
                      int codePage, QByteArray& out);

// The rows [first, end) of `table` whose key's first bytes lie between
// `lower` and `upper` (either may be missing), found by halving over the
// rows in key order from where the table's primary index `index` (null for
// none) places the bounds: a few block reads each. `near`, the first row of
// the search before, is looked beside first.
struct RowSpan {
  qint64 first = 0;
  qint64 end = 0;
};
struct KeyBound {
  QByteArray bytes;
  bool inclusive = true;
};
host::Result<RowSpan> rowsBetween(host::paradox::ParadoxTable& table,
                                  const host::paradox::KeyIndex* index,
                                  const std::optional<KeyBound>& lower,
                                  const std::optional<KeyBound>& upper,
                                  std::optional<qint64> near = std::nullopt);

// The row whose whole key is `key`, as a span of one row or none: a key
// names one row, so only where its search stops is looked at.
host::Result<RowSpan> rowWithKey(host::paradox::ParadoxTable& table,
                                 const host::paradox::KeyIndex* index, const QByteArray& key,
                                 std::optional<qint64> near = std::nullopt);

}  // namespace vardeck_sql
