#include "host/query/condition.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>
#include <cmath>

#include "paradox/value_text.h"

namespace host::query {

namespace {

// One character of the condition, with whether it was quoted or escaped
// (and so is never an operator, keyword or pattern sign).
struct Char {
  QChar c;
  bool literal;
  int position;  // from 1
};
using Chars = QList<Char>;

enum class Op { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };

enum class Kind { Text, Number, Date, Time, Timestamp, Logical, Bytes };

Kind kindOf(FieldType type) {
  if (isNumeric(type)) return Kind::Number;
  switch (type) {
    case FieldType::Alpha:
    case FieldType::Memo:
      return Kind::Text;
    case FieldType::Date:
      return Kind::Date;
    case FieldType::Time:
      return Kind::Time;
    case FieldType::Timestamp:
      return Kind::Timestamp;
    case FieldType::Logical:
      return Kind::Logical;
    default:
      return Kind::Bytes;
  }
}

QString textOf(const Chars& chars) {
  QString text;
  text.reserve(chars.size());
  for (const Char& c : chars) text += c.c;
  return text;
}

Chars trimmed(Chars chars) {
  while (!chars.isEmpty() && !chars.first().literal && chars.first().c.isSpace())
    chars.removeFirst();
  while (!chars.isEmpty() && !chars.last().literal && chars.last().c.isSpace()) chars.removeLast();
  return chars;
}

// Whether `chars` begins with the unquoted word `word` (any case), followed
// by a space or the end.
bool startsWithWord(const Chars& chars, QLatin1String word) {
  if (chars.size() < word.size()) return false;
  for (int i = 0; i < word.size(); ++i) {
    if (chars[i].literal || chars[i].c.toLower() != QLatin1Char(word[i])) return false;
  }
  return chars.size() == word.size() ||
         (!chars[word.size()].literal && chars[word.size()].c.isSpace());
}

int findUnquoted(const Chars& chars, QLatin1String what, int from = 0) {
  for (int i = from; i + what.size() <= chars.size(); ++i) {
    bool found = true;
    for (int k = 0; k < what.size() && found; ++k)
      found = !chars[i + k].literal && chars[i + k].c == QLatin1Char(what[k]);
    if (found) return i;
  }
  return -1;
}

QString soundex(const QString& text) {
  static const char kCodes[] = "01230120022455012623010202";  // A..Z
  QString code;
  QChar last;
  for (QChar c : text.toUpper()) {
    if (c < QLatin1Char('A') || c > QLatin1Char('Z')) continue;
    const QChar digit = QLatin1Char(kCodes[c.unicode() - 'A']);
    if (code.isEmpty()) {
      code += c;
    } else if (digit != QLatin1Char('0') && digit != last) {
      code += digit;
    }
    last = digit;
    if (code.size() == 4) break;
  }
  return code.isEmpty() ? code : code.leftJustified(4, QLatin1Char('0'));
}

// `..` any characters, `@` one; `pattern` already case-folded.
bool patternMatches(const QList<int>& pattern, const QString& text) {
  // Greedy match with one backtracking point per `..`, as glob matchers do.
  constexpr int kAny = -1;
  constexpr int kOne = -2;
  qsizetype p = 0;
  qsizetype t = 0;
  qsizetype starP = -1;
  qsizetype starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == kAny) {
      starP = p++;
      starT = t;
    } else if (p < pattern.size() && (pattern[p] == kOne || pattern[p] == text[t].unicode())) {
      ++p;
      ++t;
    } else if (starP >= 0) {
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == kAny) ++p;
  return p == pattern.size();
}

}  // namespace

struct Condition::Term {
  enum class What { Compare, Range, Pattern, Blank, Like };
  What what = What::Compare;
  bool negated = false;
  Kind kind = Kind::Text;
  Op op = Op::Equal;
  QVariant value;      // Compare; Range's low end
  QVariant high;       // Range's high end
  QList<int> pattern;  // Pattern: folded characters, -1 for `..`, -2 for `@`
  QString sound;       // Like
  QString folded;      // Like: the value without case

  bool holds(const QVariant& v) const;
};

namespace {

bool isBlank(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return true;
  return v.typeId() == QMetaType::QString && v.toString().isEmpty();
}

// -1, 0 or 1 as `v` (a field's value) stands to `literal` (a parsed one).
int compareValues(Kind kind, const QVariant& v, const QVariant& literal) {
  switch (kind) {
    case Kind::Number: {
      const double a = v.toDouble();
      const double b = literal.toDouble();
      return a < b ? -1 : (a > b ? 1 : 0);
    }
    case Kind::Date: {
      const QDate a = v.toDate();
      const QDate b = literal.toDate();
      return a < b ? -1 : (a > b ? 1 : 0);
    }
    case Kind::Time: {
      const QTime a = v.toTime();
      const QTime b = literal.toTime();
      return a < b ? -1 : (a > b ? 1 : 0);
    }
    case Kind::Timestamp: {
      const QDateTime stamp = v.toDateTime();
      if (literal.typeId() == QMetaType::QDate) {
        const QDate a = stamp.date();
        const QDate b = literal.toDate();
        return a < b ? -1 : (a > b ? 1 : 0);
      }
      const QDateTime b = literal.toDateTime();
      return stamp < b ? -1 : (stamp > b ? 1 : 0);
    }
    case Kind::Logical:
      return int(v.toBool()) - int(literal.toBool());
    default: {
      const int c = v.toString().compare(literal.toString(), Qt::CaseSensitive);
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
  }
}

}  // namespace

bool Condition::Term::holds(const QVariant& v) const {
  bool result = false;
  if (what == What::Blank) {
    result = isBlank(v);
  } else if (!v.isValid() || v.isNull()) {
    result = false;
  } else {
    switch (what) {
      case What::Compare: {
        const int c = compareValues(kind, v, value);
        switch (op) {
          case Op::Equal:
            result = c == 0;
            break;
          case Op::NotEqual:
            result = c != 0;
            break;
          case Op::Less:
            result = c < 0;
            break;
          case Op::LessEqual:
            result = c <= 0;
            break;
          case Op::Greater:
            result = c > 0;
            break;
          case Op::GreaterEqual:
            result = c >= 0;
            break;
        }
        break;
      }
      case What::Range:
        result = (!value.isValid() || compareValues(kind, v, value) >= 0) &&
                 (!high.isValid() || compareValues(kind, v, high) <= 0);
        break;
      case What::Pattern:
        result = patternMatches(pattern, v.toString().toCaseFolded());
        break;
      case What::Like: {
        const QString text = v.toString();
        result = text.toCaseFolded() == folded || (!sound.isEmpty() && soundex(text) == sound);
        break;
      }
      case What::Blank:
        break;
    }
  }
  return negated ? !result : result;
}

bool Condition::matches(const QVariant& value) const {
  for (const auto& all : m_alternatives) {
    bool every = true;
    for (const auto& term : all) {
      if (!term->holds(value)) {
        every = false;
        break;
      }
    }
    if (every) return true;
  }
  return false;
}

std::optional<QString> Condition::equalText() const {
  if (m_alternatives.size() != 1 || m_alternatives.first().size() != 1) return std::nullopt;
  const Term& term = *m_alternatives.first().first();
  if (term.what != Term::What::Compare || term.negated || term.kind != Kind::Text ||
      term.op != Op::Equal || term.value.typeId() != QMetaType::QString)
    return std::nullopt;
  return term.value.toString();
}

namespace {

class Parser {
 public:
  Parser(const FieldDef& field, const QDate& today)
      : m_field(field), m_kind(kindOf(field.type)), m_today(today) {}

  QString error;
  int errorPosition = 0;

  bool fail(int position, const QString& why) {
    if (error.isEmpty()) {
      errorPosition = position;
      error = QStringLiteral("At character %1: %2").arg(position).arg(why);
    }
    return false;
  }

  // Splits at unquoted `,` (and) and the word `or`, keeping each piece's characters.
  bool split(const QString& text, QList<QList<Chars>>& alternatives) {
    Chars piece;
    QList<Chars> all;
    int quoteStart = 0;
    bool quoted = false;
    int lastSeparator = 0;
    auto endPiece = [&](int at, const QString& separator) {
      Chars t = trimmed(piece);
      if (t.isEmpty())
        return fail(at,
                    separator.isEmpty()
                        ? QStringLiteral("a condition is missing at the end")
                        : QStringLiteral("a condition is missing before \"%1\"").arg(separator));
      all << t;
      piece.clear();
      return true;
    };
    for (int i = 0; i < text.size(); ++i) {
      const QChar c = text[i];
      const int position = i + 1;
      if (c == QLatin1Char('\\') && i + 1 < text.size()) {
        piece << Char{text[++i], true, position};
        continue;
      }
      if (c == QLatin1Char('"')) {
        quoted = !quoted;
        quoteStart = position;
        if (!quoted && piece.isEmpty()) piece << Char{QChar(), true, position};  // "" is empty text
        continue;
      }
      if (quoted) {
        piece << Char{c, true, position};
        continue;
      }
      if (c == QLatin1Char(',')) {
        if (!endPiece(position, QStringLiteral(","))) return false;
        lastSeparator = position;
        continue;
      }
      const bool wordStart = i == 0 || text[i - 1].isSpace();
      if (wordStart && text.mid(i, 2).compare(QLatin1String("or"), Qt::CaseInsensitive) == 0 &&
          (i + 2 == text.size() || text[i + 2].isSpace())) {
        if (!endPiece(position, QStringLiteral("or"))) return false;
        alternatives << all;
        all.clear();
        lastSeparator = position;
        ++i;
        continue;
      }
      piece << Char{c, false, position};
    }
    if (quoted) return fail(quoteStart, QStringLiteral("the quote that opens here is not closed"));
    if (trimmed(piece).isEmpty() && lastSeparator)
      return fail(lastSeparator, QStringLiteral("a condition is missing after this"));
    if (!endPiece(text.size() + 1, {})) return false;
    alternatives << all;
    return true;
  }

  bool literal(const QString& text, QVariant& out) {
    QList<QList<Chars>> pieces;
    if (!split(text, pieces)) return false;
    if (pieces.size() != 1 || pieces.first().size() != 1)
      return fail(1,
                  QStringLiteral("one value is wanted; quote a value that holds \",\" or \"or\""));
    return value(pieces.first().first(), out);
  }

  bool term(Chars chars, Condition::Term& term) {
    const int start = chars.first().position;
    if (startsWithWord(chars, QLatin1String("not"))) {
      term.negated = true;
      chars = trimmed(chars.mid(3));
      if (chars.isEmpty()) return fail(start, QStringLiteral("\"not\" needs a condition after it"));
    }
    term.kind = m_kind;
    if (startsWithWord(chars, QLatin1String("blank")) && chars.size() == 5) {
      term.what = Condition::Term::What::Blank;
      return true;
    }
    if (m_kind == Kind::Bytes)
      return fail(
          chars.first().position,
          QStringLiteral("%1 holds bytes: only blank and not blank apply to it").arg(m_field.name));
    if (startsWithWord(chars, QLatin1String("like"))) {
      const Chars rest = trimmed(chars.mid(4));
      if (rest.isEmpty()) return fail(start, QStringLiteral("\"like\" needs a value after it"));
      if (m_kind != Kind::Text)
        return fail(
            start,
            QStringLiteral("\"like\" compares text, and %1 is no text field").arg(m_field.name));
      term.what = Condition::Term::What::Like;
      term.folded = textOf(rest).toCaseFolded();
      term.sound = soundex(textOf(rest));
      return true;
    }
    static const struct {
      const char* sign;
      Op op;
    } kOps[] = {{"<=", Op::LessEqual}, {">=", Op::GreaterEqual}, {"<>", Op::NotEqual},
                {"<", Op::Less},       {">", Op::Greater},       {"=", Op::Equal}};
    for (const auto& known : kOps) {
      const QLatin1String sign(known.sign);
      if (findUnquoted(chars, sign) != 0) continue;
      const Chars rest = trimmed(chars.mid(sign.size()));
      if (rest.isEmpty())
        return fail(start, QStringLiteral("\"%1\" needs a value after it").arg(sign));
      term.op = known.op;
      return value(rest, term.value);
    }
    const int range = findUnquoted(chars, QLatin1String(".."));
    if (m_kind != Kind::Text && m_kind != Kind::Logical && range >= 0) {
      const Chars low = trimmed(chars.mid(0, range));
      const Chars high = trimmed(chars.mid(range + 2));
      if (low.isEmpty() && high.isEmpty())
        return fail(start, QStringLiteral("a range needs at least one end"));
      term.what = Condition::Term::What::Range;
      if (!low.isEmpty() && !value(low, term.value)) return false;
      if (!high.isEmpty() && !value(high, term.high)) return false;
      if (term.value.isValid() && term.high.isValid() &&
          compareValues(m_kind, term.high, term.value) < 0)
        return fail(start, QStringLiteral("the range's low end is above its high end"));
      return true;
    }
    if (m_kind == Kind::Text && (range >= 0 || findUnquoted(chars, QLatin1String("@")) >= 0)) {
      term.what = Condition::Term::What::Pattern;
      for (int i = 0; i < chars.size(); ++i) {
        if (!chars[i].literal && chars[i].c == QLatin1Char('.') && i + 1 < chars.size() &&
            !chars[i + 1].literal && chars[i + 1].c == QLatin1Char('.')) {
          term.pattern << -1;
          ++i;
        } else if (!chars[i].literal && chars[i].c == QLatin1Char('@')) {
          term.pattern << -2;
        } else {
          for (QChar f : QString(chars[i].c).toCaseFolded()) term.pattern << f.unicode();
        }
      }
      return true;
    }
    term.op = Op::Equal;
    return value(chars, term.value);
  }

 private:
  bool value(const Chars& chars, QVariant& out) {
    const QString text = textOf(chars).remove(QChar());
    const int at = chars.first().position;
    const bool anyLiteral =
        std::any_of(chars.begin(), chars.end(), [](const Char& c) { return c.literal; });
    if (!anyLiteral && (m_kind == Kind::Date || m_kind == Kind::Timestamp)) {
      static const QRegularExpression todayPattern(
          QStringLiteral("^today\\s*(?:([+-])\\s*(\\d{1,6}))?$"),
          QRegularExpression::CaseInsensitiveOption);
      const auto match = todayPattern.match(text);
      if (match.hasMatch()) {
        const int days =
            match.captured(2).toInt() * (match.captured(1) == QLatin1String("-") ? -1 : 1);
        out = m_today.addDays(days);
        return true;
      }
    }
    switch (m_kind) {
      case Kind::Text:
        out = text;
        return true;
      case Kind::Number: {
        const auto number = readNumber(text, QLocale::system());
        if (!number)
          return fail(at, QStringLiteral("\"%1\" is not a number, and %2 holds numbers")
                              .arg(text, m_field.name));
        out = *number;
        return true;
      }
      case Kind::Date: {
        const QDate date = parseDate(text);
        if (!date.isValid())
          return fail(at, QStringLiteral("\"%1\" is not a date: write it as 12/31/1999").arg(text));
        out = date;
        return true;
      }
      case Kind::Time: {
        const QTime time = parseTime(text);
        if (!time.isValid())
          return fail(at, QStringLiteral("\"%1\" is not a time: write it as 13:45:00").arg(text));
        out = time;
        return true;
      }
      case Kind::Timestamp: {
        const QDate date = parseDate(text);
        if (date.isValid()) {
          out = date;
          return true;
        }
        const int space = int(text.indexOf(QRegularExpression(QStringLiteral("[ T]"))));
        const QDate day = space > 0 ? parseDate(text.left(space)) : QDate();
        const QTime time = space > 0 ? parseTime(text.mid(space + 1).trimmed()) : QTime();
        if (!day.isValid() || !time.isValid())
          return fail(at, QStringLiteral("\"%1\" is not a date and time: write it as "
                                         "12/31/1999 13:45:00")
                              .arg(text));
        out = QDateTime(day, time);
        return true;
      }
      case Kind::Logical: {
        const QString word = text.toLower();
        if (word == QLatin1String("true") || word == QLatin1String("yes") ||
            word == QLatin1String("t") || word == QLatin1String("y")) {
          out = true;
          return true;
        }
        if (word == QLatin1String("false") || word == QLatin1String("no") ||
            word == QLatin1String("f") || word == QLatin1String("n")) {
          out = false;
          return true;
        }
        return fail(at, QStringLiteral("\"%1\" is not true or false").arg(text));
      }
      case Kind::Bytes:
        break;
    }
    return fail(at, QStringLiteral("no value applies to %1").arg(m_field.name));
  }

  static QDate parseDate(const QString& text) {
    static const QRegularExpression us(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{2}|\\d{4})$"));
    static const QRegularExpression european(
        QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{2}|\\d{4})$"));
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    auto year = [](const QString& y) { return y.size() == 2 ? fullYear(y.toInt()) : y.toInt(); };
    if (auto m = us.match(text); m.hasMatch())
      return QDate(year(m.captured(3)), m.captured(1).toInt(), m.captured(2).toInt());
    if (auto m = european.match(text); m.hasMatch())
      return QDate(year(m.captured(3)), m.captured(2).toInt(), m.captured(1).toInt());
    if (auto m = iso.match(text); m.hasMatch())
      return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    return {};
  }

  static QTime parseTime(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{1,2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,3}))?)?\\s*([AaPp][Mm])?$"));
    const auto m = pattern.match(text);
    if (!m.hasMatch()) return {};
    int hour = m.captured(1).toInt();
    if (!m.captured(5).isEmpty()) {
      if (hour < 1 || hour > 12) return {};
      hour = hour % 12 + (m.captured(5).toLower() == QLatin1String("pm") ? 12 : 0);
    }
    return QTime(hour, m.captured(2).toInt(), m.captured(3).toInt(),
                 m.captured(4).leftJustified(3, QLatin1Char('0')).toInt());
  }

  const FieldDef& m_field;
  Kind m_kind;
  QDate m_today;
};

}  // namespace

Result<Condition> Condition::parse(const QString& text, const FieldDef& field, const QDate& today,
                                   Error* error) {
  Parser parser(field, today);
  QList<QList<Chars>> pieces;
  Condition condition;
  bool ok = parser.split(text, pieces);
  for (int a = 0; ok && a < pieces.size(); ++a) {
    QList<std::shared_ptr<const Term>> all;
    for (const Chars& chars : pieces[a]) {
      auto term = std::make_shared<Term>();
      ok = parser.term(chars, *term);
      if (!ok) break;
      all << term;
    }
    condition.m_alternatives << all;
  }
  if (!ok) {
    if (error) *error = {parser.errorPosition, parser.error};
    return Status::error(Status::Code::Invalid, parser.error);
  }
  return condition;
}

Result<QVariant> Condition::literal(const QString& text, const FieldDef& field,
                                    const QDate& today) {
  Parser parser(field, today);
  QVariant value;
  if (!parser.literal(text, value)) return Status::error(Status::Code::Invalid, parser.error);
  return value;
}

}  // namespace host::query
