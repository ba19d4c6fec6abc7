#pragma once

#include <QString>

#include "paradox/status.h"

class QPagedPaintDevice;
class QPrinter;

namespace host {

class ForeignTable;

// Prints the rows of `table` (a table window's view) as a report: the field
// names as headings on every page, the table's name and the date at the top
// and the page number at the foot. Columns share the page's width by their
// fields' sizes; text too long for its column is cut with an ellipsis.
Status printTable(ForeignTable& table, const QString& title, QPrinter& printer);

}  // namespace host
