#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QVariant>
#include <optional>

#include "paradox/status.h"
#include "paradox/table_def.h"

namespace host {

// The one way a value is read from text and written as text, wherever a
// user types or sees one: table windows, form fields, the store, pictures
// and validity checks, query conditions. A date, time or number is read in
// the locale's own forms first and then in ISO 8601 and the plain forms
// (12/31/1999, 31.12.1999, a decimal point); a two-digit year is 1930 to
// 2029 (fullYear).

// The text a table window shows for one value of `field`: empty for a NULL,
// dates and times in the locale's short formats, a memo's text, and a short
// note (kind and size) for bytes that are no text. Graphics get their
// picture from the model; their text is empty.
QString cellText(const FieldDef& field, const QVariant& value, const QLocale& locale = QLocale());

// The locale's time format without a time zone, always with seconds.
QString timeFormat(const QLocale& locale);

// The year a two-digit year `twoDigits` (0 to 99) stands for, as the Windows
// of Paradox's day took it: 1930 to 2029.
int fullYear(int twoDigits);

// A date, a time of day, a date and time, a number read from `text` by the
// rules above; invalid (nullopt) when it reads as none.
QDate readDate(const QString& text, const QLocale& locale);
QTime readTime(const QString& text, const QLocale& locale);
QDateTime readTimestamp(const QString& text, const QLocale& locale);
std::optional<double> readNumber(const QString& text, const QLocale& locale);

// The most a Short holds either way: -32768 is the blank of a Paradox file.
constexpr int kMostShort = 32767;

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
