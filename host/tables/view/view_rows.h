#pragma once

#include <QList>
#include <functional>
#include <memory>

#include "host/tables/view/row_map.h"
#include "paradox/foreign_table.h"
#include "paradox/sort_key.h"

namespace host {

// Told how many rows are done of how many; answers false to cancel, and the
// task then answers Cancelled.
using TaskProgress = std::function<bool(qint64 done, qint64 total)>;

struct SortKey {
  int field = 0;
  bool descending = false;
};

// The rows `rows` of `table` (null: all of them) ordered by `keys`: stable
// (rows with equal keys keep their order), NULL before any value (after,
// for a descending key), text without regard to case first and with it to
// break ties. At most `rowsInMemory` keys, and 64 MB of them, are held at
// once: a longer input is sorted in runs kept in temporary files and merged.
Result<std::shared_ptr<const RowMap>> sortRows(ForeignTable& table,
                                               const std::shared_ptr<const RowMap>& rows,
                                               const QList<SortKey>& keys,
                                               const TaskProgress& progress = {},
                                               qint64 rowsInMemory = 4000000);

// Opens a reading of the table of its own, for work on another thread.
using TableOpener = std::function<Result<std::unique_ptr<ForeignTable>>()>;

// The same order from up to `threads` readings of the table at once, each
// sorting a part of the rows into runs that are merged: for large tables,
// whose reading is most of a sort's time.
Result<std::shared_ptr<const RowMap>> sortRows(const TableOpener& open,
                                               const std::shared_ptr<const RowMap>& rows,
                                               const QList<SortKey>& keys,
                                               const TaskProgress& progress, int threads);


}  // namespace host
