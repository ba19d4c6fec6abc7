// The shared table of typed values read alike by every place a user types
// one, in the locale this run has (the test runs under several).
#include "tests/values/value_cases.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QTime>

#include "host/forms/field_text.h"
#include "host/query/condition.h"
#include "paradox/field_storage.h"
#include "paradox/value_text.h"

namespace {

using host::FieldDef;
using host::FieldType;

bool holdsHere(const ValueCase& c) {
  const QString locales = QString::fromLatin1(c.locales);
  if (locales.isEmpty()) return true;
  const QLocale here = QLocale::system();
  const QString language =
      here.language() == QLocale::C ? QStringLiteral("C") : here.name().section(u'_', 0, 0);
  return locales.split(u' ').contains(language);
}

// What the store keeps, read back as the engine answers it.
QVariant stored(const FieldDef& field, const QString& text) {
  auto kept = host::storage::toStored(field, text);
  return kept ? host::storage::fromStored(field, *kept) : QVariant();
}

// The run's locale is the one LANG asks for, so the cases of that locale ran.
TEST(ValueCases, RunInTheLocaleLangAsksFor) {
  const QString asked = qEnvironmentVariable("LANG").section(u'.', 0, 0).section(u'_', 0, 0);
  if (asked.isEmpty() || asked == QLatin1String("C")) {
    EXPECT_EQ(QLocale::system().language(), QLocale::C);
  } else {
    EXPECT_EQ(QLocale::system().name().section(u'_', 0, 0), asked);
  }
}

TEST(ValueCases, TheGridTheStoreAndQueriesReadEachTextAlike) {
  int tried = 0;
  for (const ValueCase& c : kValueCases) {
    if (!holdsHere(c)) continue;
    ++tried;
    SCOPED_TRACE(c.what);
    const FieldDef field{QStringLiteral("F"), c.type, 0};
    const QString text = QString::fromUtf8(c.text);
    const auto typed = host::typedEntry(field, text, QLocale::system());
    EXPECT_EQ(typed ? *typed : QVariant(), c.value) << "in a table window's cell";
    EXPECT_EQ(stored(field, text), c.value) << "in the store and a form field";
    auto condition = host::query::Condition::parse(text, field);
    if (!c.value.isValid()) {
      // A range is the store's, not a condition's: "-32768" matches nothing.
      if (c.type == FieldType::Date) {
        EXPECT_FALSE(condition) << "in a query condition";
      }
      continue;
    }
    // A comma joins a query's conditions, so no number there has one.
    if (text.contains(u',')) continue;
    ASSERT_TRUE(condition) << condition.status().message().toStdString();
    EXPECT_TRUE(condition->matches(c.value)) << "in a query condition";
  }
  EXPECT_GT(tried, 0);
}

// A time of day is written with its seconds wherever it is shown as text.
TEST(ValueCases, ATimeIsWrittenWithItsSecondsEverywhere) {
  const QTime time(17, 45, 30);
  const QLocale here = QLocale::system();
  const QString shown = host::cellText(FieldDef{"F", FieldType::Time, 0}, time, here);
  EXPECT_TRUE(shown.contains(QStringLiteral("45:30"))) << shown.toStdString();
  const auto asText = host::storage::toStored(FieldDef{"A", FieldType::Alpha, 20}, time);
  ASSERT_TRUE(asText);
  EXPECT_EQ(asText->toString(), shown) << "the store's text of a time";
  EXPECT_EQ(host::fieldText(time), shown) << "a form field's";
  EXPECT_EQ(host::readTime(shown, here), time) << "and it reads back";
}

}  // namespace
