#include "paradox/src/picture.h"

#include <functional>
#include <vector>

namespace host::paradox {

namespace {

// A picture, a count or a value past these is refused rather than matched:
// the match recurses a few calls deep for each character. No Alpha field
// holds more than 255.
constexpr int kLongestPicture = 1024;
constexpr int kLongestValue = 255;
constexpr int kLargestCount = 1024;
constexpr long kMostSteps = 200000;

struct Node;
using Sequence = std::vector<Node>;

struct Node {
  enum class Kind {
    Digit,
    Letter,
    UpperLetter,
    LowerLetter,
    Any,
    UpperAny,
    Literal,
    Group,
    Repeat
  };
  Kind kind = Kind::Literal;
  QChar literal;
  bool optional = false;               // Group: [..] rather than {..}
  std::vector<Sequence> alternatives;  // Group
  int count = -1;                      // Repeat: -1 for any number
  std::vector<Node> repeated;          // Repeat: the one node repeated
};

Status unreadable(const QString& picture, const QString& why) {
  return Status::error(Status::Code::Invalid,
                       QStringLiteral("The picture %1 cannot be read: %2.").arg(picture, why));
}

class Parser {
 public:
  explicit Parser(const QString& picture) : m_picture(picture) {}

  // The alternatives up to `close` (consumed), or to the end when `close` is null.
  Result<std::vector<Sequence>> alternatives(QChar close) {
    std::vector<Sequence> alternatives(1);
    while (m_at < m_picture.size()) {
      const QChar c = m_picture[m_at];
      if (!close.isNull() && c == close) {
        ++m_at;
        return alternatives;
      }
      if (c == QLatin1Char(',')) {
        ++m_at;
        alternatives.emplace_back();
        continue;
      }
      if (c == QLatin1Char(']') || c == QLatin1Char('}'))
        return unreadable(m_picture, QStringLiteral("\"%1\" closes no bracket").arg(c));
      auto node = item();
      if (!node) return node.status();
      alternatives.back().push_back(std::move(*node));
    }
    if (!close.isNull()) return unreadable(m_picture, QStringLiteral("a bracket is left open"));
    return alternatives;
  }

 private:
  Result<Node> item() {
    const QChar c = m_picture[m_at++];
    Node node;
    switch (c.unicode()) {
      case '#':
        node.kind = Node::Kind::Digit;
        return node;
      case '?':
        node.kind = Node::Kind::Letter;
        return node;
      case '&':
        node.kind = Node::Kind::UpperLetter;
        return node;
      case '~':
        node.kind = Node::Kind::LowerLetter;
        return node;
      case '@':
        node.kind = Node::Kind::Any;
        return node;
      case '!':
        node.kind = Node::Kind::UpperAny;
        return node;
      case ';':
        if (m_at >= m_picture.size()) return unreadable(m_picture, QStringLiteral("\";\" ends it"));
        node.literal = m_picture[m_at++];
        return node;
      case '*':
        return repeat();
      case '[':
      case '{': {
        auto alternatives =
            this->alternatives(c == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char('}'));
        if (!alternatives) return alternatives.status();
        node.kind = Node::Kind::Group;
        node.optional = c == QLatin1Char('[');
        node.alternatives = std::move(*alternatives);
        return node;
      }
      default:
        node.literal = c;
        return node;
    }
  }

  Result<Node> repeat() {
    Node node;
    node.kind = Node::Kind::Repeat;
    QString digits;
    while (m_at < m_picture.size() && m_picture[m_at].isDigit() && m_picture[m_at].unicode() < 128)
      digits += m_picture[m_at++];
    if (!digits.isEmpty()) {
      node.count = digits.size() > 4 ? kLargestCount + 1 : digits.toInt();
      if (node.count > kLargestCount)
        return unreadable(m_picture, QStringLiteral("the count %1 is too large").arg(digits));
    }
    if (m_at >= m_picture.size() || m_picture[m_at] == QLatin1Char(',') ||
        m_picture[m_at] == QLatin1Char(']') || m_picture[m_at] == QLatin1Char('}'))
      return unreadable(m_picture, QStringLiteral("\"*\" repeats nothing"));
    auto repeated = item();
    if (!repeated) return repeated.status();
    node.repeated.push_back(std::move(*repeated));
    return node;
  }

  const QString& m_picture;
  int m_at = 0;
};

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

bool sameLiteral(QChar typed, QChar literal) {
  return typed == literal || (typed.isLetter() && typed.toCaseFolded() == literal.toCaseFolded());
}

// Backtracking over the picture with a continuation for what follows each
// node. Optional parts and repeats must take at least one typed character,
// so neither loops nor conjures text out of nothing.
class Matcher {
 public:
  using Next = std::function<bool(int)>;

  Matcher(const QString& value, bool fillConstants)
      : m_value(value), m_fillConstants(fillConstants) {}

  bool whole(const std::vector<Sequence>& picture) {
    return alternatives(picture, 0, [this](int at) { return at == m_value.size(); });
  }
  const QString& made() const { return m_made; }
  bool exhausted() const { return m_steps > kMostSteps; }

 private:
  bool tick() { return ++m_steps <= kMostSteps; }

  bool alternatives(const std::vector<Sequence>& alternatives, int at, const Next& next) {
    for (const Sequence& sequence : alternatives) {
      if (this->sequence(sequence, 0, at, next)) return true;
      if (exhausted()) return false;
    }
    return false;
  }

  bool sequence(const Sequence& nodes, size_t i, int at, const Next& next) {
    if (!tick()) return false;
    if (i == nodes.size()) return next(at);
    return node(nodes[i], at, [&](int after) { return sequence(nodes, i + 1, after, next); });
  }

  bool take(QChar made, int after, const Next& next) {
    const qsizetype mark = m_made.size();
    m_made += made;
    if (next(after)) return true;
    m_made.truncate(mark);
    return false;
  }

  bool node(const Node& n, int at, const Next& next) {
    if (!tick()) return false;
    const bool typed = at < m_value.size();
    const QChar c = typed ? m_value[at] : QChar();
    switch (n.kind) {
      case Node::Kind::Digit:
        return typed && isDigit(c) && take(c, at + 1, next);
      case Node::Kind::Letter:
        return typed && c.isLetter() && take(c, at + 1, next);
      case Node::Kind::UpperLetter:
        return typed && c.isLetter() && take(c.toUpper(), at + 1, next);
      case Node::Kind::LowerLetter:
        return typed && c.isLetter() && take(c.toLower(), at + 1, next);
      case Node::Kind::Any:
        return typed && take(c, at + 1, next);
      case Node::Kind::UpperAny:
        return typed && take(c.toUpper(), at + 1, next);
      case Node::Kind::Literal:
        if (typed && sameLiteral(c, n.literal)) return take(n.literal, at + 1, next);
        return m_fillConstants && take(n.literal, at, next);
      case Node::Kind::Group:
        if (!n.optional) return alternatives(n.alternatives, at, next);
        if (alternatives(n.alternatives, at, [&](int after) { return after > at && next(after); }))
          return true;
        return !exhausted() && next(at);
      case Node::Kind::Repeat:
        return n.count < 0 ? repeatAny(n.repeated.front(), at, next)
                           : repeatCount(n.repeated.front(), n.count, at, next);
    }
    return false;
  }

  bool repeatAny(const Node& repeated, int at, const Next& next) {
    if (node(repeated, at,
             [&](int after) { return after > at && repeatAny(repeated, after, next); }))
      return true;
    // While constants are filled in, a repeat keeps every character it can
    // take, as typing does: "12" under "*#.##" is not ".12".
    if (exhausted() || (m_fillConstants && takes(repeated, at))) return false;
    return next(at);
  }

  // Whether `repeated` takes the typed character at `at`, filling nothing.
  bool takes(const Node& repeated, int at) {
    const bool fill = m_fillConstants;
    m_fillConstants = false;
    const qsizetype mark = m_made.size();
    const bool took = node(repeated, at, [at](int after) { return after > at; });
    m_made.truncate(mark);
    m_fillConstants = fill;
    return took;
  }

  bool repeatCount(const Node& repeated, int count, int at, const Next& next) {
    if (count == 0) return next(at);
    return node(repeated, at,
                [&](int after) { return repeatCount(repeated, count - 1, after, next); });
  }

  const QString& m_value;
  bool m_fillConstants;
  QString m_made;
  long m_steps = 0;
};

}  // namespace

Result<std::optional<QString>> applyPicture(const QString& picture, const QString& value) {
  if (picture.size() > kLongestPicture)
    return unreadable(picture.left(40) + QStringLiteral("..."), QStringLiteral("it is too long"));
  Parser parser(picture);
  auto parsed = parser.alternatives(QChar());
  if (!parsed) return parsed.status();
  if (value.size() > kLongestValue)
    return Status::error(Status::Code::Invalid,
                         QStringLiteral("A value of %1 characters is too long to check against "
                                        "the picture %2.")
                             .arg(value.size())
                             .arg(picture));
  // The value as typed first; constants are filled in only when it does not
  // fit so, lest an optional constant be taken for one the user left out.
  for (const bool fill : {false, true}) {
    Matcher matcher(value, fill);
    if (matcher.whole(*parsed)) return std::optional<QString>(matcher.made());
    if (matcher.exhausted())
      return Status::error(Status::Code::Invalid,
                           QStringLiteral("The picture %1 is too intricate to check \"%2\" "
                                          "against.")
                               .arg(picture, value));
  }
  return std::optional<QString>();
}

}  // namespace host::paradox
