#pragma once

#include <QModelIndexList>
#include <QString>

namespace host {

class ForeignTableModel;

// The cells `selected` of `model` as tab-separated text for a spreadsheet:
// a header line of the selected fields' names, then a line per selected row
// (the rectangle that holds every selected cell; cells outside the
// selection left empty). Values are exact text (dates in ISO 8601); tabs
// and line breaks inside a value become spaces; bytes show as the grid
// shows them.
QString selectionAsTsv(const ForeignTableModel& model, const QModelIndexList& selected);

}  // namespace host
