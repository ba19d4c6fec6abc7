#pragma once

#include <functional>

#include "host/export/export_target.h"
#include "host/tables/view/view_rows.h"
#include "paradox/foreign_table.h"

namespace host::exporting {

// Told how many rows are done of how many; answers false to cancel.
using Progress = std::function<bool(qint64 done, qint64 total)>;

// The values of a table that could not be read (a blob its .MB lacks, a
// date no calendar has), which the export writes as NULL: how many, and the
// first of them by field and record, so memory stays bounded.
struct UnreadableValues {
  struct Place {
    QString field;
    qint64 record = 0;  // from 1
    QString reason;
  };
  static constexpr int kMostNamed = 20;
  qint64 count = 0;
  QList<Place> named;

  void add(Place place);
  void addAll(const UnreadableValues& more);
};

// Writes every row of `table` (a whole table or a view of one) into
// `target` as the table `shape`. A row that cannot be read, a value the
// target refuses or a cancel (Cancelled) drops the table from the target and
// answers why, naming the row; the target's other tables stay. A value
// that cannot be read is written as NULL and told to `unreadable`.
Status exportRows(ForeignTable& table, const TableShape& shape, ExportTarget& target,
                  const Progress& progress = {}, UnreadableValues* unreadable = nullptr);

// The same from up to `threads` readings of the table (see TableOpener):
// for a target that formats rows apart (CSV, JSON lines), batches of rows
// are read and formatted on several threads and written in order; other
// targets get the rows of one reading.
Status exportRows(const TableOpener& open, const TableShape& shape, ExportTarget& target,
                  const Progress& progress, int threads,
                  UnreadableValues* unreadable = nullptr);

// The shape a table takes in an export: named as its file without the
// extension, its key, and its secondary indexes where the files say them.
TableShape shapeOf(const ForeignTable& table, const QString& path);

}  // namespace host::exporting
