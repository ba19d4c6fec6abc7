#pragma once

#include <QDate>
#include <QVariant>

#include "paradox/table_def.h"

// One table of texts and the values they read as, which every place a
// value is typed shares: a table window's cell, the store (and with it a
// form field and a validity check's picture), and a query condition. Each
// case holds in the locales `locales` names (language codes, "" for all).
struct ValueCase {
  const char* what;
  const char* locales;  // e.g. "en de"; empty: every locale
  host::FieldType type;
  const char* text;
  QVariant value;  // invalid: refused
};

inline const ValueCase kValueCases[] = {
    {"a two-digit year from 30 is 19xx", "", host::FieldType::Date, "1/2/30", QDate(1930, 1, 2)},
    {"the US short date with a two-digit year", "en", host::FieldType::Date, "1/2/25",
     QDate(2025, 1, 2)},
    {"the plain form with a two-digit year", "C", host::FieldType::Date, "1/2/25",
     QDate(2025, 1, 2)},
    {"the German short date with a two-digit year", "de", host::FieldType::Date, "2.1.25",
     QDate(2025, 1, 2)},
    {"a day-first date with dots", "", host::FieldType::Date, "2.1.2025", QDate(2025, 1, 2)},
    {"an ISO date", "", host::FieldType::Date, "2025-01-02", QDate(2025, 1, 2)},
    {"German digits grouped by a dot", "de", host::FieldType::Number, "1.234", 1234.0},
    {"a decimal point elsewhere", "C en", host::FieldType::Number, "1.234", 1.234},
    {"a German decimal comma", "de", host::FieldType::Money, "12,5", 12.5},
    {"a decimal point under German", "de", host::FieldType::Money, "12.5", 12.5},
    {"the most negative Short", "", host::FieldType::Short, "-32767", -32767},
    {"a Paradox file's blank Short", "", host::FieldType::Short, "-32768", QVariant()},
    {"a Short too large", "", host::FieldType::Short, "32768", QVariant()},
    {"an ISO time with seconds", "", host::FieldType::Time, "17:45:30", QTime(17, 45, 30)},
    {"no such month", "", host::FieldType::Date, "13/45/2026", QVariant()},
};
