#pragma once

#include <QDate>
#include <QFontMetrics>
#include <QLocale>
#include <QString>
#include <QVariant>

namespace host {

// How a field shows a value: dates in the system's short format, times as
// a table window shows them (with their seconds), everything else as its
// text; NULL as nothing.
QString fieldText(const QVariant& value);

// A date as `locale`'s short format gives it when that fits in `width`
// pixels of `metrics`; else the same order of day, month and year all in
// digits, with a two-digit year if that is what it takes.
QString fittingDateText(const QDate& date, const QLocale& locale, const QFontMetrics& metrics,
                        int width);

}  // namespace host
