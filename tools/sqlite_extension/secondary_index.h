#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "paradox/foreign_table.h"
#include "tools/sqlite_extension/key_range.h"

namespace vardeck_sql {

// A secondary index the extension searches: its records file (.Xnn, .XGn)
// is laid out as a table of the index's fields, the table's key and a block
// number, in the order of those bytes, so the rows whose first index field
// lies between two bounds are found by halving over its records, and each
// leads to its row by the table's key.
struct SecondaryIndex {
  QString path;       // the records file
  int field = 0;      // the table's field its records begin with
  int fieldSize = 0;  // that field's bytes
  int keyOffset = 0;  // where the table's key lies in its records
  int keySize = 0;
  bool operator==(const SecondaryIndex&) const = default;
};

// The secondary indexes beside the keyed table at `path` (as `shape` and
// `table` describe it, opened with `options`) that give the rows SQLite
// would find: the first field's bytes sort as SQLite sorts its values
// (numbers, dates, times, logicals; text only in a single-field index where
// the table and the index sort as ascii, a composite index perhaps being
// blind to case), the fields are the table's, it is kept up to date by
// every post (not only when used), it holds a record for every row, and the
// table's whole key is searched by its bytes. Any other index is left to a
// scan.
QList<SecondaryIndex> searchableSecondaries(const QString& path, host::paradox::ParadoxTable& table,
                                            const KeyShape& shape,
                                            const host::ForeignOpenOptions& options);

// `index`, the records file at `indexPath`, as such an index of `table`;
// nothing when it is not one.
std::optional<SecondaryIndex> searchableIndex(const QString& indexPath,
                                              host::paradox::ParadoxTable& index,
                                              host::paradox::ParadoxTable& table,
                                              const KeyShape& shape);

}  // namespace vardeck_sql
