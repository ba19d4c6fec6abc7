#include "host/query/qbe_calc.h"

#include <QRegularExpression>

namespace host::query {

bool isNullValue(const QVariant& v) { return !v.isValid() || v.isNull(); }

bool isNumber(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::Bool:
      return true;
    default:
      return false;
  }
}

QVariant evaluate(const Expr& e, const Elements& elements) {
  switch (e.kind) {
    case Expr::Kind::Constant:
      return e.constant;
    case Expr::Kind::Element:
      return elements.value(e.element);
    case Expr::Kind::Negate: {
      const QVariant v = evaluate(*e.left, elements);
      return isNullValue(v) ? QVariant() : QVariant(-v.toDouble());
    }
    default:
      break;
  }
  const QVariant a = evaluate(*e.left, elements);
  const QVariant b = evaluate(*e.right, elements);
  if (isNullValue(a) || isNullValue(b)) return {};
  if (e.kind == Expr::Kind::Add && (!isNumber(a) || !isNumber(b)))
    return a.toString() + b.toString();
  const double x = a.toDouble();
  const double y = b.toDouble();
  switch (e.kind) {
    case Expr::Kind::Add:
      return x + y;
    case Expr::Kind::Subtract:
      return x - y;
    case Expr::Kind::Multiply:
      return x * y;
    case Expr::Kind::Divide:
      return y == 0 ? QVariant() : QVariant(x / y);
    default:
      return {};
  }
}

namespace {

class ExprParser {
 public:
  explicit ExprParser(QString text) : m_text(std::move(text)) {}
  QString error;

  ExprPtr parse() {
    ExprPtr e = sum();
    skip();
    if (e && m_at < m_text.size())
      fail(QStringLiteral("\"%1\" is not part of the calculation").arg(m_text.mid(m_at)));
    return error.isEmpty() ? e : nullptr;
  }

 private:
  void skip() {
    while (m_at < m_text.size() && m_text[m_at].isSpace()) ++m_at;
  }
  bool take(QChar c) {
    skip();
    if (m_at < m_text.size() && m_text[m_at] == c) {
      ++m_at;
      return true;
    }
    return false;
  }
  ExprPtr fail(const QString& why) {
    if (error.isEmpty()) error = why;
    return nullptr;
  }
  static ExprPtr node(Expr::Kind kind, ExprPtr left, ExprPtr right) {
    auto e = std::make_shared<Expr>();
    e->kind = kind;
    e->left = std::move(left);
    e->right = std::move(right);
    return e;
  }
  // One level of left-associative operators: `operand` joined by either
  // of two signs.
  ExprPtr joined(ExprPtr (ExprParser::*operand)(), QChar sign1, Expr::Kind kind1, QChar sign2,
                 Expr::Kind kind2) {
    ExprPtr e = (this->*operand)();
    while (e) {
      if (take(sign1)) {
        e = node(kind1, e, (this->*operand)());
      } else if (take(sign2)) {
        e = node(kind2, e, (this->*operand)());
      } else {
        break;
      }
      if (!e->right) return nullptr;
    }
    return e;
  }
  ExprPtr sum() {
    return joined(&ExprParser::product, QLatin1Char('+'), Expr::Kind::Add, QLatin1Char('-'),
                  Expr::Kind::Subtract);
  }
  ExprPtr product() {
    return joined(&ExprParser::factor, QLatin1Char('*'), Expr::Kind::Multiply, QLatin1Char('/'),
                  Expr::Kind::Divide);
  }
  ExprPtr factor() {
    skip();
    if (take(QLatin1Char('('))) {
      ExprPtr e = sum();
      if (!e) return nullptr;
      if (!take(QLatin1Char(')'))) return fail(QStringLiteral("a \"(\" is not closed"));
      return e;
    }
    if (take(QLatin1Char('-'))) {
      ExprPtr inner = factor();
      return inner ? node(Expr::Kind::Negate, inner, nullptr) : nullptr;
    }
    auto e = std::make_shared<Expr>();
    static const QRegularExpression number(QStringLiteral("\\G\\d+(\\.\\d*)?|\\G\\.\\d+"));
    static const QRegularExpression element(QStringLiteral("\\G_\\w+"));
    if (m_at < m_text.size() && m_text[m_at] == QLatin1Char('"')) {
      const qsizetype end = m_text.indexOf(QLatin1Char('"'), m_at + 1);
      if (end < 0) return fail(QStringLiteral("a quote is not closed"));
      e->kind = Expr::Kind::Constant;
      e->constant = m_text.mid(m_at + 1, end - m_at - 1);
      m_at = int(end) + 1;
      return e;
    }
    if (auto m = number.match(m_text, m_at); m.hasMatch()) {
      e->kind = Expr::Kind::Constant;
      e->constant = m.captured().toDouble();
      m_at = int(m.capturedEnd());
      return e;
    }
    if (auto m = element.match(m_text, m_at); m.hasMatch()) {
      e->kind = Expr::Kind::Element;
      e->element = m.captured().toLower();
      m_at = int(m.capturedEnd());
      return e;
    }
    return fail(m_at < m_text.size()
                    ? QStringLiteral("\"%1\" is not a number, text or example element")
                          .arg(m_text.mid(m_at).section(QLatin1Char(' '), 0, 0))
                    : QStringLiteral("the calculation ends too soon"));
  }

  QString m_text;
  int m_at = 0;
};

}  // namespace

ExprPtr parseCalc(const QString& text, QString* error) {
  ExprParser parser(text);
  ExprPtr e = parser.parse();
  if (!e && error) *error = parser.error;
  return e;
}

}  // namespace host::query
