#include "host/query/filter_rows.h"

#include "host/query/record_scan.h"

namespace host {

namespace {

constexpr qint64 kProgressEvery = 8192;

Status cancelled() { return Status::error(Status::Code::Cancelled, QStringLiteral("Cancelled")); }

}  // namespace

Result<std::shared_ptr<const RowMap>> filterRows(ForeignTable& table,
                                                 const QList<FieldCondition>& conditions,
                                                 const TaskProgress& progress) {
  // A Paradox table is read block by block, only the compared fields read;
  // one whose blocks do not all read is read row by row, its unreadable
  // rows passed over.
  if (auto* paradox = dynamic_cast<paradox::ParadoxTable*>(&table)) {
    const QList<QList<FieldCondition>> alternatives{conditions};
    if (const auto tests = query::RecordTests::make(*paradox, alternatives)) {
      RowMap::Writer writer;
      const Status scanned = query::scanRecords(
          *paradox, *tests, progress, [&](qint64 row, const char*) { return writer.add(row); });
      if (scanned) return writer.finish();
      if (scanned.code() == Status::Code::Cancelled) return cancelled();
    }
  }
  const qint64 total = table.rowCount();
  RowMap::Writer writer;
  for (qint64 i = 0; i < total; ++i) {
    if (progress && i % kProgressEvery == 0 && !progress(i, total)) return cancelled();
    auto values = table.row(i);
    if (!values) continue;  // an unreadable row matches no condition
    bool every = true;
    for (const FieldCondition& c : conditions) {
      if (!c.condition.matches(values->value(c.field))) {
        every = false;
        break;
      }
    }
    if (every) {
      if (Status added = writer.add(i); !added) return added;
    }
  }
  return writer.finish();
}

}  // namespace host
