#pragma once

#include <QString>
#include <QVariant>

#include "paradox/table_def.h"

// How a field and its values are kept in SQLite, by the export to an SQLite
// database and by the SQLite extension alike, so both give the same values.
namespace host::exporting {

// "INTEGER" (Short, Long, AutoInc, Logical), "REAL" (Number, Money), "BLOB"
// (formatted memos, binary, graphics, bytes, OLE) or "TEXT" (the rest).
QString sqliteColumnType(FieldType type);

// A value of `field` as SQLite keeps it: a qint64, a double, a QByteArray
// (a BLOB), a QString (exact text, as exactText() gives it) or an invalid
// QVariant for NULL. Logicals are 1 or 0.
QVariant sqliteValue(const FieldDef& field, const QVariant& value);

}  // namespace host::exporting
