// Numbers, dates, times and timestamps typed into a grid cell: the forms a
// user types are read, what the cell holds comes back unchanged, and what
// reads as nothing is refused naming the field.
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QTime>

#include "paradox/value_text.h"

namespace {

using host::FieldDef;
using host::FieldType;

const QLocale kUs(QLocale::English, QLocale::UnitedStates);  // short date M/d/yy
const QLocale kGerman(QLocale::German, QLocale::Germany);    // comma decimals, dd.MM.yy

struct Typed {
  const char* what;
  FieldType type;
  QLocale locale;
  const char* text;
  QVariant value;
};

TEST(TypedEntry, ReadsWhatUsersTypeInTheLocalesFormsAndInIso) {
  const Typed cases[] = {
      {"ISO date", FieldType::Date, kUs, "2026-12-22", QDate(2026, 12, 22)},
      {"US short date, four digits", FieldType::Date, kUs, "12/22/2026", QDate(2026, 12, 22)},
      {"US short date, two digits", FieldType::Date, kUs, "12/22/26", QDate(2026, 12, 22)},
      {"two digits before 30 are 20xx", FieldType::Date, kUs, "1/2/29", QDate(2029, 1, 2)},
      {"two digits from 30 are 19xx", FieldType::Date, kUs, "1/2/30", QDate(1930, 1, 2)},
      {"two zeros are 2000", FieldType::Date, kUs, "1/2/00", QDate(2000, 1, 2)},
      {"German short date", FieldType::Date, kGerman, "22.12.2026", QDate(2026, 12, 22)},
      {"ISO time", FieldType::Time, kUs, "17:45:30", QTime(17, 45, 30)},
      {"time with milliseconds", FieldType::Time, kUs, "17:45:30.250", QTime(17, 45, 30, 250)},
      {"US time", FieldType::Time, kUs, "5:45:30 PM", QTime(17, 45, 30)},
      {"ISO timestamp", FieldType::Timestamp, kUs, "2026-12-22T17:45:00",
       QDateTime(QDate(2026, 12, 22), QTime(17, 45))},
      {"timestamp as the cell shows it", FieldType::Timestamp, kGerman, "22.12.2026 17:45:00",
       QDateTime(QDate(2026, 12, 22), QTime(17, 45))},
      {"a date alone is midnight", FieldType::Timestamp, kUs, "2026-12-22",
       QDateTime(QDate(2026, 12, 22), QTime(0, 0))},
      {"number with every digit", FieldType::Number, kUs, "3.14159265358979", 3.14159265358979},
      {"German decimal comma", FieldType::Money, kGerman, "12,5", 12.5},
      {"plain digits in any locale", FieldType::Money, kGerman, "12.5", 12.5},
      {"short", FieldType::Short, kUs, "-32767", -32767},
      {"blank is blank", FieldType::Date, kUs, "  ", QVariant()},
  };
  for (const Typed& c : cases) {
    SCOPED_TRACE(c.what);
    const auto value =
        host::typedEntry(FieldDef{"F", c.type, 0}, QString::fromUtf8(c.text), c.locale);
    ASSERT_TRUE(value) << value.status().message().toStdString();
    EXPECT_EQ(*value, c.value);
  }
}

TEST(TypedEntry, RefusesWhatReadsAsNoValueNamingTheFieldAndHowToTypeIt) {
  const Typed cases[] = {
      {"no such month", FieldType::Date, kUs, "13/45/2026", {}},
      {"words", FieldType::Date, kUs, "tomorrow", {}},
      {"no such hour", FieldType::Time, kUs, "25:00", {}},
      {"letters in a number", FieldType::Number, kUs, "12a", {}},
      {"short out of range", FieldType::Short, kUs, "32768", {}},
      {"long with decimals", FieldType::Long, kUs, "1.5", {}},
  };
  for (const Typed& c : cases) {
    SCOPED_TRACE(c.what);
    const auto value =
        host::typedEntry(FieldDef{"Day", c.type, 0}, QString::fromUtf8(c.text), c.locale);
    ASSERT_FALSE(value);
    EXPECT_TRUE(value.status().message().startsWith(QString("Day: \"%1\" is not").arg(c.text)))
        << value.status().message().toStdString();
  }
}

TEST(TypedEntry, WhatACellHoldsReadsBackExactlyFromTheTextItIsEditedAs) {
  const struct {
    FieldType type;
    QVariant value;
  } held[] = {
      {FieldType::Number, 0.1 + 0.2},
      {FieldType::Number, 1.0e-300},
      {FieldType::Money, 1234567.89},
      {FieldType::Date, QDate(1925, 3, 4)},  // a short format's two digits would make it 2025
      {FieldType::Date, QDate(2031, 12, 31)},
      {FieldType::Time, QTime(8, 5, 9, 7)},
      {FieldType::Timestamp, QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999))},
  };
  for (const QLocale& locale : {kUs, kGerman, QLocale::c()}) {
    for (const auto& h : held) {
      const FieldDef field{"F", h.type, 0};
      const QString text = host::entryText(field, h.value, locale);
      SCOPED_TRACE(text.toStdString());
      const auto back = host::typedEntry(field, text, locale);
      ASSERT_TRUE(back) << back.status().message().toStdString();
      EXPECT_EQ(*back, h.value);
    }
  }
}

}  // namespace
