#pragma once

#include <sqlite3ext.h>

#include <QString>
#include <QVariant>

#include "paradox/status.h"

namespace vardeck_sql {

// `value` (as sqliteValue() gives it) as the result of a column.
void setResult(sqlite3_context* context, const QVariant& value);

// A value SQLite hands over as a qint64, double, QString or QByteArray; an
// invalid QVariant for NULL.
QVariant valueOf(sqlite3_value* value);

// Puts `status`'s message where SQLite reports a virtual table's error and
// answers the code to return.
int failWith(sqlite3_vtab* table, const host::Status& status);
int failWith(char** errorText, const host::Status& status);

}  // namespace vardeck_sql
