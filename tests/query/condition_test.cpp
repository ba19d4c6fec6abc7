#include "host/query/condition.h"

#include <gtest/gtest.h>

#include <QDateTime>

using host::FieldDef;
using host::FieldType;
using host::query::Condition;

namespace {

const QDate kToday(2026, 12, 22);

FieldDef fieldOf(FieldType type) { return {QStringLiteral("F"), type, 20}; }

}  // namespace

TEST(Condition, MatchesAsParadoxQueryConditionsDo) {
  struct Case {
    const char* condition;
    FieldType type;
    QVariant value;
    bool matches;
  } cases[] = {
      {">100", FieldType::Number, 100.5, true},
      {">100", FieldType::Number, 100.0, false},
      {">100", FieldType::Long, QVariant(), false},
      {"<=12/31/1999", FieldType::Date, QDate(1999, 12, 31), true},
      {"<=12/31/1999", FieldType::Date, QDate(2000, 1, 1), false},
      {"<12/31/99", FieldType::Date, QDate(1999, 12, 30), true},
      {">=31.12.1999", FieldType::Date, QDate(1999, 12, 31), true},
      {"1999-12-31", FieldType::Date, QDate(1999, 12, 31), true},
      {"10..20", FieldType::Long, 10, true},
      {"10..20", FieldType::Long, 20, true},
      {"10..20", FieldType::Long, 21, false},
      {"..20", FieldType::Number, -5.0, true},
      {"10..", FieldType::Money, 9.99, false},
      {"1/1/2000..12/31/2000", FieldType::Date, QDate(2000, 6, 1), true},
      {"-40.000000", FieldType::Bcd, QStringLiteral("-40.000000"), true},
      {">13.1", FieldType::Bcd, QStringLiteral("13.123457"), true},
      {"A..", FieldType::Alpha, QStringLiteral("alpha"), true},
      {"A..", FieldType::Alpha, QStringLiteral("Beta"), false},
      {"..Z", FieldType::Alpha, QStringLiteral("Fritz"), true},
      {"Sm..", FieldType::Alpha, QStringLiteral("Smith"), true},
      {"Sm..", FieldType::Alpha, QStringLiteral("Jones"), false},
      {"Sm@th", FieldType::Alpha, QStringLiteral("Smyth"), true},
      {"Sm@th", FieldType::Alpha, QStringLiteral("Smth"), false},
      {"..ver..", FieldType::Memo, QStringLiteral("The river flows"), true},
      {"Smith", FieldType::Alpha, QStringLiteral("Smith"), true},
      {"Smith", FieldType::Alpha, QStringLiteral("smith"), false},
      {"New York", FieldType::Alpha, QStringLiteral("New York"), true},
      {"blank", FieldType::Alpha, QString(), true},
      {"blank", FieldType::Alpha, QVariant(), true},
      {"blank", FieldType::Long, 0, false},
      {"not blank", FieldType::Long, 0, true},
      {"not blank", FieldType::Graphic, QVariant(), false},
      {"not Smith", FieldType::Alpha, QStringLiteral("Jones"), true},
      {"not Smith", FieldType::Alpha, QStringLiteral("Smith"), false},
      {"not Sm..", FieldType::Alpha, QStringLiteral("Smart"), false},
      {"today", FieldType::Date, kToday, true},
      {"<today-7", FieldType::Date, kToday.addDays(-8), true},
      {"<today-7", FieldType::Date, kToday.addDays(-7), false},
      {"today", FieldType::Timestamp, QDateTime(kToday, QTime(17, 30)), true},
      {">12/21/2026", FieldType::Timestamp, QDateTime(kToday, QTime(0, 0)), true},
      {"12/22/2026 17:30", FieldType::Timestamp, QDateTime(kToday, QTime(17, 30)), true},
      {">=1:00 PM", FieldType::Time, QTime(13, 0), true},
      {"11:11:11", FieldType::Time, QTime(11, 11, 11), true},
      {"true", FieldType::Logical, true, true},
      {"no", FieldType::Logical, true, false},
      {">1, <5", FieldType::Long, 3, true},
      {">1, <5", FieldType::Long, 5, false},
      {"1 or 9", FieldType::Long, 9, true},
      {">1, <5 or 9", FieldType::Long, 9, true},
      {">1, <5 or 9", FieldType::Long, 7, false},
      {"\"a, b\"", FieldType::Alpha, QStringLiteral("a, b"), true},
      {"\"or\"", FieldType::Alpha, QStringLiteral("or"), true},
      {"\"A..\"", FieldType::Alpha, QStringLiteral("A.."), true},
      {"\"A..\"", FieldType::Alpha, QStringLiteral("Ab"), false},
      {"a\\@b.com", FieldType::Alpha, QStringLiteral("a@b.com"), true},
      {"a\\@b.com", FieldType::Alpha, QStringLiteral("axb.com"), false},
      {"Oregon", FieldType::Alpha, QStringLiteral("Oregon"), true},
      {"like Smyth", FieldType::Alpha, QStringLiteral("Smith"), true},
      {"like Smyth", FieldType::Alpha, QStringLiteral("Jones"), false},
      {"<>0", FieldType::Short, 0, false},
      {"=0", FieldType::Short, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.condition) + " on " + host::fieldTypeName(c.type).toStdString());
    auto condition = Condition::parse(QString::fromUtf8(c.condition), fieldOf(c.type), kToday);
    ASSERT_TRUE(condition) << condition.status().message().toStdString();
    EXPECT_EQ(condition->matches(c.value), c.matches);
  }
}

TEST(Condition, AConditionThatDoesNotParseSaysWhereAndWhy) {
  struct Case {
    const char* condition;
    FieldType type;
    int position;
    const char* says;
  } cases[] = {
      {"", FieldType::Alpha, 1, "missing"},
      {">", FieldType::Long, 1, "\">\" needs a value"},
      {">1,,<5", FieldType::Long, 4, "missing before \",\""},
      {">1,", FieldType::Long, 3, "missing after"},
      {"or 5", FieldType::Long, 1, "missing before \"or\""},
      {"abc", FieldType::Number, 1, "\"abc\" is not a number"},
      {"1, >x", FieldType::Long, 5, "\"x\" is not a number"},
      {"13/45/1999", FieldType::Date, 1, "not a date"},
      {"25:00", FieldType::Time, 1, "not a time"},
      {"20..10", FieldType::Long, 1, "low end is above"},
      {"..", FieldType::Long, 1, "at least one end"},
      {"\"open", FieldType::Alpha, 1, "not closed"},
      {"not", FieldType::Alpha, 1, "\"not\" needs"},
      {"maybe", FieldType::Logical, 1, "not true or false"},
      {"BM..", FieldType::Graphic, 1, "only blank and not blank"},
      {"like 5", FieldType::Long, 1, "compares text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition);
    Condition::Error error;
    auto condition =
        Condition::parse(QString::fromUtf8(c.condition), fieldOf(c.type), kToday, &error);
    ASSERT_FALSE(condition);
    EXPECT_EQ(error.position, c.position) << error.message.toStdString();
    EXPECT_TRUE(error.message.contains(QString::fromUtf8(c.says))) << error.message.toStdString();
    EXPECT_TRUE(error.message.startsWith(QStringLiteral("At character %1").arg(c.position)));
  }
}
