#pragma once

#include <QString>

#include "host/tables/view/view_rows.h"
#include "paradox/foreign_table.h"

namespace host {

struct FindRequest {
  enum class Match { Exact, StartsWith, Contains };
  QString text;
  int field = -1;  // -1: every field
  Match match = Match::Contains;
  Qt::CaseSensitivity caseSensitivity = Qt::CaseInsensitive;
};

// Whether a value shows as text that `request` finds (the text the grid
// shows for it).
bool valueFound(const FieldDef& field, const QVariant& value, const FindRequest& request);

struct FoundCell {
  qint64 row = -1;  // -1: nowhere
  int field = -1;
};

// The first cell that `request` finds, looking from the row `from` on
// (back, when not `forward`) and round past the end to the start, `from`
// itself last; in a row, fields from left to right.
Result<FoundCell> findCell(ForeignTable& table, const FindRequest& request, qint64 from,
                           bool forward, const TaskProgress& progress = {});

}  // namespace host
