#pragma once

#include <QString>
#include <QVariant>

#include "paradox/table_def.h"

// Values as an export writes them: exactly, whatever the user's locale.
namespace host::exporting {

// A value of `field` as exact text: ISO 8601 dates (2003-06-10), times
// (11:11:11, with .zzz when there are milliseconds) and timestamps
// (2003-06-10T11:11:11), a BCD's decimal text as stored, numbers in the
// shortest text that reads back as the same double, logicals as true or
// false, blobs in base64, and empty text for NULL.
QString exactText(const FieldDef& field, const QVariant& value);

// The same text in UTF-8 appended to `out`, made without a QString where
// it can be.
void appendExactUtf8(const FieldDef& field, const QVariant& value, QByteArray& out);

bool isNull(const QVariant& value);

}  // namespace host::exporting
