#pragma once

#include <QLocale>
#include <QString>
#include <QVariant>

#include "paradox/status.h"
#include "paradox/table_def.h"

namespace host {

// Whether a grid cell of `type` is typed as text and read by typedEntry():
// numbers, money, dates, times and timestamps.
bool isTypedEntry(FieldType type);

// The text a cell of `field` is edited as: what it shows, but a number with
// every digit it holds, so that editing never rounds it.
QString entryText(const FieldDef& field, const QVariant& value, const QLocale& locale = QLocale());

// The value typed as `text` into a cell of `field`: a date, time or
// timestamp in the locale's short or long format, as the cell shows it, or
// in ISO 8601; a number in the locale's form or plain. Blank text is a blank
// value. What reads as none of them is refused, saying how to type it.
Result<QVariant> typedEntry(const FieldDef& field, const QString& text,
                            const QLocale& locale = QLocale());

}  // namespace host
