#pragma once

#include <sqlite3.h>

#include <QTextStream>
#include <QVariant>

#include "host/export/export_target.h"
#include "paradox/status.h"

namespace cli {

// SQLite's own message for the last failure on `db`.
host::Status failed(sqlite3* db);

// Column `i` of the current row as the value SQLite holds: qint64, double,
// QString, QByteArray, or invalid for NULL.
QVariant columnValue(sqlite3_stmt* statement, int i);

// Prints the rows of `statement` (stepped not yet) as a table whose columns
// are as wide as the widest of the first thousand rows, numbers to the
// right; later rows keep those widths unless a value is wider, and nothing
// is cut.
host::Status printAligned(sqlite3* db, sqlite3_stmt* statement, QTextStream& out);

// Writes the rows of `statement` into `target` as the table `name`, typed
// by their columns' declared types, else by the first row's values.
host::Status writeAnswer(sqlite3* db, sqlite3_stmt* statement, const QString& name,
                         host::exporting::ExportTarget& target);

}  // namespace cli
