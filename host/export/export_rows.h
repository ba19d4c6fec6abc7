#pragma once

#include <functional>

#include "host/export/export_target.h"
#include "host/tables/foreign_table.h"

namespace host::exporting {

// Told how many rows are done of how many; answers false to cancel.
using Progress = std::function<bool(qint64 done, qint64 total)>;

// Writes every row of `table` (a whole table or a view of one) into
// `target` as the table `shape`. A row that cannot be read, a value the
// target refuses or a cancel (Cancelled) drops the table from the target and
// answers why, naming the row; the target's other tables stay.
Status exportRows(ForeignTable& table, const TableShape& shape, ExportTarget& target,
                  const Progress& progress = {});

// The shape a table takes in an export: named as its file without the
// extension, its key, and its secondary indexes where the files say them.
TableShape shapeOf(const ForeignTable& table, const QString& path);

}  // namespace host::exporting
