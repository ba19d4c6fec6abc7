#include "host/windows/table_find.h"

#include "paradox/value_text.h"

namespace host {

namespace {

constexpr qint64 kProgressEvery = 8192;

}  // namespace

bool valueFound(const FieldDef& field, const QVariant& value, const FindRequest& request) {
  if (!value.isValid() || value.isNull()) return false;
  const QString text = cellText(field, value);
  switch (request.match) {
    case FindRequest::Match::Exact:
      return text.compare(request.text, request.caseSensitivity) == 0;
    case FindRequest::Match::StartsWith:
      return text.startsWith(request.text, request.caseSensitivity);
    case FindRequest::Match::Contains:
      return text.contains(request.text, request.caseSensitivity);
  }
  return false;
}

Result<FoundCell> findCell(ForeignTable& table, const FindRequest& request, qint64 from,
                           bool forward, const TaskProgress& progress) {
  const qint64 total = table.rowCount();
  const auto& fields = table.definition().fields;
  if (total == 0 || request.text.isEmpty()) return FoundCell{};
  from = std::clamp<qint64>(from, 0, total - 1);
  for (qint64 step = 1; step <= total; ++step) {
    if (progress && step % kProgressEvery == 0 && !progress(step, total))
      return Status::error(Status::Code::Cancelled, QStringLiteral("Cancelled"));
    const qint64 row = ((forward ? from + step : from - step) % total + total) % total;
    auto values = table.row(row);
    if (!values) continue;
    for (int f = 0; f < fields.size() && f < values->size(); ++f) {
      if (request.field >= 0 && f != request.field) continue;
      if (valueFound(fields[f], values->at(f), request)) return FoundCell{row, f};
    }
  }
  return FoundCell{};
}

}  // namespace host
