#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <memory>

namespace host::query {

// The values a row binds to a query's example elements, by lowercase name.
using Elements = QHash<QString, QVariant>;

// A calc expression over example elements and constants.
struct Expr {
  enum class Kind { Constant, Element, Negate, Add, Subtract, Multiply, Divide } kind;
  QVariant constant;
  QString element;
  std::shared_ptr<Expr> left;
  std::shared_ptr<Expr> right;
};
using ExprPtr = std::shared_ptr<Expr>;

bool isNullValue(const QVariant& v);
bool isNumber(const QVariant& v);

// The value of `e` with `elements`: NULL where any operand is, or for a
// division by zero; + joins text when either side is no number.
QVariant evaluate(const Expr& e, const Elements& elements);

// Parses the text after `calc`: + - * / and parentheses over numbers,
// quoted text and example elements. Null, with the reason in `error`, for
// text that is no calculation.
ExprPtr parseCalc(const QString& text, QString* error);

}  // namespace host::query
