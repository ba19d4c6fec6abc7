#include "host/export/export_rows.h"

#include <QFileInfo>

#include "host/tables/paradox/secondary_indexes.h"

namespace host::exporting {

namespace {

constexpr qint64 kProgressEvery = 4096;

Status cancelled() {
  return Status::error(Status::Code::Cancelled, QStringLiteral("The export was cancelled"));
}

Status readFailure(const ForeignTable& table, qint64 index, const Status& why) {
  return Status::error(why.code(), QStringLiteral("%1, record %2: %3")
                                       .arg(table.definition().name)
                                       .arg(index + 1)
                                       .arg(why.message()));
}

// For a target that cannot take a table back: every row must read before
// the first is written.
Status checkEveryRowReads(ForeignTable& table, const Progress& progress) {
  const qint64 total = table.rowCount();
  for (qint64 i = 0; i < total; ++i) {
    auto row = table.row(i);
    if (!row) return readFailure(table, i, row.status());
    if (progress && i % kProgressEvery == 0 && !progress(0, total)) return cancelled();
  }
  return Status::ok();
}

Status writeAll(ForeignTable& table, const TableShape& shape, ExportTarget& target,
                const Progress& progress) {
  if (Status begun = target.beginTable(shape); !begun) return begun;
  const qint64 total = table.rowCount();
  for (qint64 i = 0; i < total; ++i) {
    if (progress && i % kProgressEvery == 0 && !progress(i, total)) return cancelled();
    auto row = table.row(i);
    if (!row) return readFailure(table, i, row.status());
    if (Status written = target.writeRow(*row); !written) return written;
  }
  if (Status ended = target.endTable(); !ended) return ended;
  if (progress) progress(total, total);
  return Status::ok();
}

}  // namespace

Status exportRows(ForeignTable& table, const TableShape& shape, ExportTarget& target,
                  const Progress& progress) {
  if (!target.canAbandon()) {
    if (Status whole = checkEveryRowReads(table, progress); !whole) return whole;
  }
  Status written = writeAll(table, shape, target, progress);
  if (!written) target.abandonTable();
  return written;
}

TableShape shapeOf(const ForeignTable& table, const QString& path) {
  TableShape shape;
  shape.name = QFileInfo(path).completeBaseName();
  shape.def = table.definition();
  if (table.info().format == QLatin1String("Paradox"))
    shape.indexes = paradox::secondaryIndexes(path, shape.def);
  return shape;
}

}  // namespace host::exporting
