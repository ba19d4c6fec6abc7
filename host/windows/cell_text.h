#pragma once

#include <QLocale>
#include <QString>
#include <QVariant>

#include "paradox/table_def.h"

namespace host {

// The text a table window shows for one value of `field`: empty for a NULL,
// dates and times in the locale's short formats, a memo's text, and a short
// note (kind and size) for bytes that are no text. Graphics get their
// picture from the model; their text is empty.
QString cellText(const FieldDef& field, const QVariant& value, const QLocale& locale = QLocale());

// The locale's time format without a time zone.
QString timeFormat(const QLocale& locale);

}  // namespace host
