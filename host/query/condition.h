#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

#include "paradox/status.h"
#include "paradox/table_def.h"

namespace host::query {

// A selection condition on one field, written as Paradox users write query
// conditions:
//
//   Smith          equal (text exactly, case and all)
//   >100  <=12/31/1999  >=today  <>0  =5
//   Sm..  ..son  S@ith  Sm..th
//                  patterns: `..` any characters, `@` one; case-insensitive
//   10..20  ..20  10..   on a number, date or time field, a range with its
//                        ends included (on text, `..` is a pattern)
//   blank          no value (NULL or empty text)
//   today  today-7 the date (on a timestamp field, any time of that day)
//   like Smyth     sounds alike (same Soundex code, or equal ignoring case)
//   not X          anything X does not match: `not blank`, `not Smith`
//   A, B           both A and B
//   A or B         A or B (`,` binds tighter: `>1, <5 or 9` is (>1 and <5) or 9)
//
// A value in double quotes is taken as it is ("a, b", "or", "1..2"); a
// backslash keeps the next character as it is. Dates are month/day/year
// (12/31/1999, 12/31/99 for 1999), day.month.year (31.12.1999) or ISO
// (1999-12-31); times HH:MM[:SS] with an optional AM or PM; numbers with a
// point for decimals.
class Condition {
 public:
  struct Error {
    int position = 0;  // from 1, in the condition's text
    QString message;   // "At character 4: ..."
  };

  // Parses `text` for `field`; `today` is the day `today` stands for.
  // Fails with the place and the reason; an empty or blank text is an error.
  static Result<Condition> parse(const QString& text, const FieldDef& field,
                                 const QDate& today = QDate::currentDate(), Error* error = nullptr);

  bool matches(const QVariant& value) const;
  // The text a value must be when that is all the condition asks (one
  // equality on a text field, nothing else), so a scan may compare it as
  // stored bytes; nothing otherwise.
  std::optional<QString> equalText() const;

  // One value of `field` as a condition writes it (Smith, 12/31/1999, 100,
  // today, "a, b"), for a query that puts values into a table.
  static Result<QVariant> literal(const QString& text, const FieldDef& field,
                                  const QDate& today = QDate::currentDate());

  struct Term;

 private:
  QList<QList<std::shared_ptr<const Term>>> m_alternatives;  // or of ands
};

}  // namespace host::query
