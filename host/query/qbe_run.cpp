#include "host/query/qbe_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <functional>
#include <map>

#include "host/export/exact_text.h"
#include "host/query/condition.h"
#include "host/query/qbe_scan.h"

namespace host::query {

namespace {

constexpr qint64 kProgressEvery = 8192;

enum class Check { None, Plain, Plus, Descending, Group };
enum class Op { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };
enum class SummaryKind { Count, Sum, Average, Min, Max };

Status refused(int line, const QString& why) {
  return Status::error(Status::Code::Unsupported, QStringLiteral("Line %1: %2").arg(line).arg(why));
}

// A calc expression over example elements and constants.
struct Expr {
  enum class Kind { Constant, Element, Negate, Add, Subtract, Multiply, Divide } kind;
  QVariant constant;
  QString element;
  std::shared_ptr<Expr> left;
  std::shared_ptr<Expr> right;
};
using ExprPtr = std::shared_ptr<Expr>;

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

using Elements = QHash<QString, QVariant>;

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

struct ElementCompare {
  int field;
  Op op;
  QString element;
};

struct RowSpec {
  QList<FieldCondition> conditions;
  QList<QPair<int, QString>> bindings;  // field, element
  QList<ElementCompare> compares;
};

struct TableSpec {
  QString path;
  std::unique_ptr<ForeignTable> table;
  QList<RowSpec> rows;
};

struct Column {
  enum class Kind { Field, Calc, Summary } kind = Kind::Field;
  int table = 0;
  int field = 0;
  Check check = Check::Plain;
  QString name;
  FieldDef def;
  ExprPtr expr;
  SummaryKind summary = SummaryKind::Count;
  bool all = true;
};

struct Plan {
  std::vector<TableSpec> tables;
  QList<Column> columns;
};

// One entry split at its top-level commas.
QStringList partsOf(const QString& entry) {
  QStringList parts;
  QString part;
  bool quoted = false;
  for (int i = 0; i < entry.size(); ++i) {
    const QChar c = entry[i];
    if (c == QLatin1Char('\\') && i + 1 < entry.size()) {
      part += c;
      part += entry[++i];
      continue;
    }
    if (c == QLatin1Char('"')) quoted = !quoted;
    if (c == QLatin1Char(',') && !quoted) {
      parts << part.trimmed();
      part.clear();
      continue;
    }
    part += c;
  }
  parts << part.trimmed();
  parts.removeAll(QString());
  return parts;
}

QString firstWord(const QString& text) { return text.section(QLatin1Char(' '), 0, 0).toLower(); }

QString restAfterWord(const QString& text) { return text.section(QLatin1Char(' '), 1).trimmed(); }

const QStringList& changingWords() {
  static const QStringList words{QStringLiteral("insert"), QStringLiteral("delete"),
                                 QStringLiteral("changeto"), QStringLiteral("set")};
  return words;
}

const QStringList& unsupportedWords() {
  static const QStringList words{QStringLiteral("only"),    QStringLiteral("no"),
                                 QStringLiteral("every"),   QStringLiteral("exactly"),
                                 QStringLiteral("groupby"), QStringLiteral("find")};
  return words;
}

std::optional<SummaryKind> summaryOf(const QString& word) {
  if (word == QLatin1String("count")) return SummaryKind::Count;
  if (word == QLatin1String("sum")) return SummaryKind::Sum;
  if (word == QLatin1String("average")) return SummaryKind::Average;
  if (word == QLatin1String("min")) return SummaryKind::Min;
  if (word == QLatin1String("max")) return SummaryKind::Max;
  return std::nullopt;
}

QString summaryName(SummaryKind kind, const QString& field) {
  static const char* kNames[] = {"Count of %1", "Sum of %1", "Average of %1", "Min of %1",
                                 "Max of %1"};
  return QString::fromLatin1(kNames[int(kind)]).arg(field);
}

Result<QString> resolveIn(const QString& directory, QString name) {
  static const QRegularExpression alias(QStringLiteral("^:[A-Za-z0-9_]+:"));
  const auto match = alias.match(name);
  if (match.hasMatch()) {
    const QString word = match.captured().toUpper();
    if (word != QLatin1String(":WORK:") && word != QLatin1String(":PRIV:"))
      return Status::error(Status::Code::NotFound,
                           QStringLiteral("The alias %1 is not known here").arg(match.captured()));
    name = name.mid(match.capturedLength());
  }
  const QDir dir(directory);
  for (const QString& entry : dir.entryList(QDir::Files)) {
    if (entry.compare(name, Qt::CaseInsensitive) == 0) return dir.filePath(entry);
  }
  return Status::error(Status::Code::NotFound,
                       QStringLiteral("The table %1 does not exist in %2").arg(name, directory));
}

// Reads one entry of a row into the plan: its check, conditions, example
// elements, calc and summary.
Status readEntry(Plan& plan, int table, int field, const QString& entry, int line, RowSpec& row,
                 bool firstRow, QList<Column>& columns) {
  const FieldDef& def = plan.tables[size_t(table)].table->definition().fields[field];
  Column column;
  column.table = table;
  column.field = field;
  column.def = def;
  column.name = def.name;
  bool shown = false;
  for (QString part : partsOf(entry)) {
    QString word = firstWord(part);
    static const QStringList checks{QStringLiteral("check"), QStringLiteral("checkplus"),
                                    QStringLiteral("checkdescending"),
                                    QStringLiteral("checkgroup")};
    if (const int c = int(checks.indexOf(word)); c >= 0) {
      shown = true;
      column.check = Check(c + 1);
      part = restAfterWord(part);
      word = firstWord(part);
      if (part.isEmpty()) continue;
    }
    if (changingWords().contains(word))
      return Status::error(Status::Code::Refused,
                           QStringLiteral("Line %1: the query changes tables (%2); it is not run "
                                          "and nothing is written")
                               .arg(line)
                               .arg(word.toUpper()));
    if (unsupportedWords().contains(word) || part.endsWith(QLatin1Char('!')))
      return refused(line, QStringLiteral("\"%1\" in %2 is not supported").arg(part, def.name));
    if (word == QLatin1String("as")) {
      column.name = restAfterWord(part);
      if (column.name.isEmpty()) return refused(line, QStringLiteral("\"as\" needs a name"));
      continue;
    }
    QString asName;
    static const QRegularExpression asTail(QStringLiteral("\\s+as\\s+(.+)$"),
                                           QRegularExpression::CaseInsensitiveOption);
    if (auto m = asTail.match(part); m.hasMatch() && !part.startsWith(QLatin1Char('"'))) {
      asName = m.captured(1).trimmed();
      part = part.left(m.capturedStart()).trimmed();
    }
    if (word == QLatin1String("calc")) {
      part = restAfterWord(part);
      word = firstWord(part);
      Column calc = column;
      if (auto kind = summaryOf(word)) {
        calc.kind = Column::Kind::Summary;
        calc.summary = *kind;
        const QString modifier = firstWord(restAfterWord(part));
        calc.all = *kind != SummaryKind::Count || modifier == QLatin1String("all");
        if (modifier == QLatin1String("unique")) calc.all = false;
        if (!modifier.isEmpty() && modifier != QLatin1String("all") &&
            modifier != QLatin1String("unique"))
          return refused(line,
                         QStringLiteral("\"%1\" after %2 is not supported").arg(modifier, word));
        calc.name = asName.isEmpty() ? summaryName(*kind, def.name) : asName;
      } else {
        ExprParser parser(part);
        calc.expr = parser.parse();
        if (!calc.expr) return refused(line, QStringLiteral("calc %1: %2").arg(part, parser.error));
        calc.kind = Column::Kind::Calc;
        calc.name = asName.isEmpty() ? QStringLiteral("Calc") : asName;
      }
      if (firstRow) columns << calc;
      continue;
    }
    if (auto kind = summaryOf(word)) {
      Column summary = column;
      summary.kind = Column::Kind::Summary;
      summary.summary = *kind;
      const QString modifier = firstWord(restAfterWord(part));
      summary.all = *kind != SummaryKind::Count || modifier == QLatin1String("all");
      if (modifier == QLatin1String("unique")) summary.all = false;
      summary.name = asName.isEmpty() ? summaryName(*kind, def.name) : asName;
      if (firstRow) columns << summary;
      continue;
    }
    static const QRegularExpression element(QStringLiteral("^_\\w+$"));
    if (element.match(part).hasMatch()) {
      row.bindings << qMakePair(field, part.toLower());
      continue;
    }
    static const QRegularExpression compare(QStringLiteral("^(<=|>=|<>|<|>|=)\\s*(_\\w+)$"));
    if (auto m = compare.match(part); m.hasMatch()) {
      static const QStringList ops{"=", "<>", "<", "<=", ">", ">="};
      row.compares << ElementCompare{field, Op(ops.indexOf(m.captured(1))),
                                     m.captured(2).toLower()};
      continue;
    }
    if (part.contains(QRegularExpression(QStringLiteral("(^|[^\\w])_\\w"))))
      return refused(line, QStringLiteral("\"%1\": example elements in arithmetic are supported "
                                          "only after calc")
                               .arg(part));
    Condition::Error error;
    auto condition = Condition::parse(part, def, QDate::currentDate(), &error);
    if (!condition)
      return refused(line, QStringLiteral("%1, \"%2\": %3").arg(def.name, part, error.message));
    row.conditions << FieldCondition{field, *condition};
  }
  if (shown && firstRow) columns.prepend(column);
  return Status::ok();
}

int compareOp(Op op, int c) {
  switch (op) {
    case Op::Equal:
      return c == 0;
    case Op::NotEqual:
      return c != 0;
    case Op::Less:
      return c < 0;
    case Op::LessEqual:
      return c <= 0;
    case Op::Greater:
      return c > 0;
    case Op::GreaterEqual:
      return c >= 0;
  }
  return false;
}

// An answer held in memory: joins and summaries.
class AnswerTable : public ForeignTable {
 public:
  AnswerTable(TableDef def, QList<QVariantList> rows)
      : m_def(std::move(def)), m_rows(std::move(rows)) {
    m_info.format = QStringLiteral("Query answer");
    m_info.rows = m_rows.size();
  }
  const TableDef& definition() const override { return m_def; }
  const ForeignTableInfo& info() const override { return m_info; }
  qint64 rowCount() const override { return m_rows.size(); }
  Result<QVariantList> row(qint64 index) override { return m_rows[index]; }

 private:
  TableDef m_def;
  ForeignTableInfo m_info;
  QList<QVariantList> m_rows;
};

// A one-table answer: the selected rows' numbers, their checked fields read
// on demand.
class SelectedRows : public ForeignTable {
 public:
  SelectedRows(TableDef def, std::unique_ptr<ForeignTable> table,
               std::shared_ptr<const RowMap> rows, QList<int> fields)
      : m_def(std::move(def)),
        m_table(std::move(table)),
        m_rows(std::move(rows)),
        m_fields(std::move(fields)) {
    m_info.format = QStringLiteral("Query answer");
    m_info.rows = m_rows->size();
  }
  const TableDef& definition() const override { return m_def; }
  const ForeignTableInfo& info() const override { return m_info; }
  qint64 rowCount() const override { return m_rows->size(); }
  Result<QVariantList> row(qint64 index) override {
    auto values = m_table->row(m_rows->at(index));
    if (!values) return values.status();
    QVariantList shown;
    shown.reserve(m_fields.size());
    for (int f : m_fields) shown << values->value(f);
    return shown;
  }

 private:
  TableDef m_def;
  ForeignTableInfo m_info;
  std::unique_ptr<ForeignTable> m_table;
  std::shared_ptr<const RowMap> m_rows;
  QList<int> m_fields;
};

// Whether `values` (a row of one table) meets `row`, binding its example
// elements into `elements`; compares with elements bound elsewhere wait.
bool rowMeets(const RowSpec& row, const QVariantList& values, const TableDef& def,
              Elements& elements, const QSet<QString>& boundHere) {
  for (const FieldCondition& c : row.conditions) {
    if (!c.condition.matches(values.value(c.field))) return false;
  }
  for (const auto& [field, element] : row.bindings) {
    const QVariant value = values.value(field);
    if (isNullValue(value)) return false;  // a blank joins nothing
    auto it = elements.find(element);
    if (it == elements.end()) {
      elements.insert(element, value);
    } else if (compareForSort(def.fields[field].type, *it, value) != 0) {
      return false;
    }
  }
  for (const ElementCompare& c : row.compares) {
    if (!boundHere.contains(c.element)) continue;
    const QVariant value = values.value(c.field);
    if (isNullValue(value)) return false;
    if (!compareOp(c.op,
                   compareForSort(def.fields[c.field].type, value, elements.value(c.element))))
      return false;
  }
  return true;
}

QString keyText(const QList<QVariant>& values) {
  QString key;
  for (const QVariant& v : values) {
    key += isNullValue(v) ? QStringLiteral("\x01") : v.toString();
    key += QChar(0x1F);
  }
  return key;
}

}  // namespace

Result<std::unique_ptr<ForeignTable>> runQbe(const QbeQuery& query, const QString& directory,
                                             const TaskProgress& progress,
                                             const ForeignOpenOptions& options) {
  Plan plan;
  QList<Column> columns;
  for (const QbeTableBlock& block : query.tables) {
    auto path = resolveIn(directory, block.table);
    if (!path)
      return Status::error(
          path.status().code(),
          QStringLiteral("Line %1: %2").arg(block.line).arg(path.status().message()));
    auto table = ForeignTable::open(*path, options);
    if (!table) return table.status();
    plan.tables.push_back(TableSpec{*path, std::move(table).value(), {}});
  }
  if (plan.tables.size() > 1) {
    for (const QbeTableBlock& block : query.tables) {
      if (block.rows.size() > 1)
        return refused(block.rowLines[1], QStringLiteral("several rows for %1 in a query of more "
                                                         "than one table are not supported")
                                              .arg(block.table));
    }
  }
  for (int t = 0; t < query.tables.size(); ++t) {
    const QbeTableBlock& block = query.tables[t];
    TableSpec& source = plan.tables[size_t(t)];
    const TableDef& def = source.table->definition();
    QList<int> fields;
    for (const QString& name : block.fields) {
      const int field = def.indexOf(name);
      if (field < 0)
        return refused(block.line, QStringLiteral("%1 has no field \"%2\"").arg(block.table, name));
      fields << field;
    }
    for (int r = 0; r < block.rows.size(); ++r) {
      const QStringList& entries = block.rows[r];
      const int line = block.rowLines[r];
      const QString own = firstWord(entries.value(0));
      if (changingWords().contains(own))
        return Status::error(Status::Code::Refused,
                             QStringLiteral("Line %1: the query changes tables (%2); it is not run "
                                            "and nothing is written")
                                 .arg(line)
                                 .arg(own.toUpper()));
      if (!own.isEmpty())
        return refused(
            line,
            QStringLiteral("\"%1\" under %2 is not supported").arg(entries.value(0), block.table));
      RowSpec row;
      QList<Column> rowColumns;
      for (int f = 0; f < fields.size(); ++f) {
        QList<Column> cell;
        if (Status read =
                readEntry(plan, t, fields[f], entries.value(f + 1), line, row, true, cell);
            !read)
          return read;
        rowColumns << cell;
      }
      if (r == 0) {
        columns << rowColumns;
      } else {
        auto same = [](const QList<Column>& a, const QList<Column>& b) {
          if (a.size() != b.size()) return false;
          for (int i = 0; i < a.size(); ++i)
            if (a[i].field != b[i].field || a[i].kind != b[i].kind) return false;
          return true;
        };
        QList<Column> firstColumns;
        for (const Column& c : columns)
          if (c.table == t) firstColumns << c;
        if (!same(firstColumns, rowColumns))
          return refused(line,
                         QStringLiteral("the rows of %1 show different fields").arg(block.table));
      }
      source.rows << row;
    }
  }
  if (columns.isEmpty())
    return refused(query.tables.first().line, QStringLiteral("nothing is checked for the answer"));

  // Where each example element is first bound, and which compares need another table.
  QHash<QString, int> boundIn;
  QList<QSet<QString>> boundHere(int(plan.tables.size()));
  for (int t = 0; t < int(plan.tables.size()); ++t) {
    for (const RowSpec& row : plan.tables[size_t(t)].rows) {
      for (const auto& binding : row.bindings) {
        boundHere[t].insert(binding.second);
        if (!boundIn.contains(binding.second)) boundIn.insert(binding.second, t);
      }
    }
  }
  for (int t = 0; t < int(plan.tables.size()); ++t) {
    for (const RowSpec& row : plan.tables[size_t(t)].rows) {
      for (const ElementCompare& c : row.compares)
        if (!boundIn.contains(c.element))
          return refused(query.tables[t].line,
                         QStringLiteral("the example element %1 is bound nowhere").arg(c.element));
    }
  }
  for (const Column& c : columns) {
    if (c.kind != Column::Kind::Calc) continue;
    std::function<bool(const Expr&)> known = [&](const Expr& e) {
      if (e.kind == Expr::Kind::Element && !boundIn.contains(e.element)) return false;
      return (!e.left || known(*e.left)) && (!e.right || known(*e.right));
    };
    if (!known(*c.expr))
      return refused(query.tables[c.table].line,
                     QStringLiteral("a calc uses an example element bound nowhere"));
  }

  TableDef answerDef;
  QString answerName = query.answer.isEmpty() ? QStringLiteral("ANSWER.DB") : query.answer;
  answerName.remove(QRegularExpression(QStringLiteral("^:[A-Za-z0-9_]+:")));
  answerDef.name = QFileInfo(answerName).fileName();
  bool summarised = false;
  bool keepDuplicates = false;
  for (const Column& c : columns) {
    summarised = summarised || c.kind == Column::Kind::Summary;
    keepDuplicates = keepDuplicates || (c.kind == Column::Kind::Field && c.check == Check::Plus);
  }

  // FIELDORDER: names the answer's fields in their order.
  if (!query.fieldOrder.isEmpty()) {
    QList<Column> ordered;
    for (const QbeFieldRef& ref : query.fieldOrder) {
      for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].name.compare(ref.field, Qt::CaseInsensitive) == 0) {
          ordered << columns.takeAt(i);
          break;
        }
      }
    }
    columns = ordered + columns;
  }
  QStringList usedNames;
  for (Column& c : columns) {
    QString name = c.name;
    for (int n = 1; usedNames.contains(name, Qt::CaseInsensitive); ++n)
      name = c.name + QStringLiteral("_%1").arg(n);
    c.name = name;
    usedNames << name;
  }

  // Sort keys: SORT: first.
  QList<SortKey> sortKeys;
  for (const QbeFieldRef& ref : query.sort) {
    for (int i = 0; i < columns.size(); ++i)
      if (columns[i].name.compare(ref.field, Qt::CaseInsensitive) == 0)
        sortKeys << SortKey{i, columns[i].check == Check::Descending};
  }
  // Then the checked fields from left to right, then what is calculated.
  for (bool checked : {true, false}) {
    for (int i = 0; i < columns.size(); ++i) {
      if ((columns[i].kind == Column::Kind::Field) != checked) continue;
      if (std::none_of(sortKeys.begin(), sortKeys.end(),
                       [i](const SortKey& k) { return k.field == i; }))
        sortKeys << SortKey{i, columns[i].check == Check::Descending};
    }
  }

  const bool oneTable = plan.tables.size() == 1 &&
                        std::all_of(columns.begin(), columns.end(),
                                    [](const Column& c) { return c.kind == Column::Kind::Field; });
  if (oneTable) {
    // Streams: the selected rows' numbers, then a sort and the duplicates dropped.
    TableSpec& source = plan.tables.front();
    for (const Column& c : columns) {
      FieldDef field = c.def;
      field.name = c.name;
      answerDef.fields << field;
    }
    QList<int> fieldsShown;
    for (const Column& c : columns) fieldsShown << c.field;
    QList<QList<FieldCondition>> alternatives;
    for (const RowSpec& row : source.rows)
      if (row.bindings.isEmpty() && row.compares.isEmpty()) alternatives << row.conditions;
    if (alternatives.size() == source.rows.size()) {
      if (auto scanned = scanSelection(source.table, answerDef, fieldsShown, alternatives,
                                       !keepDuplicates, sortKeys, progress))
        return std::move(*scanned);
    }
    ForeignTable& table = *source.table;
    RowMap::Writer writer;
    const qint64 total = table.rowCount();
    for (qint64 i = 0; i < total; ++i) {
      if (progress && i % kProgressEvery == 0 && !progress(i, total))
        return Status::error(Status::Code::Cancelled, QStringLiteral("The query was cancelled"));
      auto values = table.row(i);
      if (!values) return values.status();
      bool any = false;
      for (const RowSpec& row : source.rows) {
        Elements elements;
        if (rowMeets(row, *values, table.definition(), elements, boundHere[0])) {
          any = true;
          break;
        }
      }
      if (any) {
        if (Status added = writer.add(i); !added) return added;
      }
    }
    auto selected = writer.finish();
    if (!selected) return selected.status();
    std::shared_ptr<const RowMap> rows = *selected;
    QList<int> fields;
    for (const Column& c : columns) fields << c.field;
    if (!keepDuplicates) {
      QList<SortKey> tableKeys;
      for (const SortKey& k : sortKeys) tableKeys << SortKey{fields[k.field], k.descending};
      auto sorted = sortRows(table, rows, tableKeys, progress);
      if (!sorted) return sorted.status();
      RowMap::Writer unique;
      QVariantList previous;
      bool first = true;
      for (qint64 i = 0; i < (*sorted)->size(); ++i) {
        auto values = table.row((*sorted)->at(i));
        if (!values) return values.status();
        QVariantList shown;
        for (int f : fields) shown << values->value(f);
        bool same = !first;
        for (int k = 0; same && k < shown.size(); ++k)
          same = compareForSort(answerDef.fields[k].type, shown[k], previous[k]) == 0;
        if (!same) {
          if (Status added = unique.add((*sorted)->at(i)); !added) return added;
        }
        previous = shown;
        first = false;
      }
      auto kept = unique.finish();
      if (!kept) return kept.status();
      rows = *kept;
    }
    return std::unique_ptr<ForeignTable>(
        std::make_unique<SelectedRows>(answerDef, std::move(source.table), rows, fields));
  }

  // Joins, calcs and summaries: each table's rows that meet its own
  // conditions, joined by their example elements, in memory.
  struct Tuple {
    QList<QVariantList> rows;
    Elements elements;
  };
  QList<Tuple> tuples{Tuple{}};
  for (int t = 0; t < int(plan.tables.size()); ++t) {
    TableSpec& source = plan.tables[size_t(t)];
    ForeignTable& table = *source.table;
    const RowSpec& row = source.rows.first();
    QStringList joinElements;
    for (const auto& binding : row.bindings)
      if (boundIn.value(binding.second) < t && !joinElements.contains(binding.second))
        joinElements << binding.second;
    QHash<QString, QList<QPair<QVariantList, Elements>>> matches;
    const qint64 total = table.rowCount();
    for (qint64 i = 0; i < total; ++i) {
      if (progress && i % kProgressEvery == 0 && !progress(i, total))
        return Status::error(Status::Code::Cancelled, QStringLiteral("The query was cancelled"));
      auto values = table.row(i);
      if (!values) return values.status();
      Elements own;
      if (!rowMeets(row, *values, table.definition(), own, boundHere[t])) continue;
      QVariantList key;
      for (const QString& e : joinElements) key << own.value(e);
      matches[keyText(key)] << qMakePair(*values, own);
    }
    QList<Tuple> joined;
    for (const Tuple& tuple : tuples) {
      QVariantList key;
      for (const QString& e : joinElements) key << tuple.elements.value(e);
      for (const auto& [values, own] : matches.value(keyText(key))) {
        Tuple next = tuple;
        next.rows << values;
        for (auto it = own.begin(); it != own.end(); ++it)
          if (!next.elements.contains(it.key())) next.elements.insert(it.key(), it.value());
        joined << next;
      }
    }
    tuples = joined;
  }
  // Compares with elements bound in another table.
  QList<Tuple> kept;
  for (const Tuple& tuple : tuples) {
    bool meets = true;
    for (int t = 0; meets && t < int(plan.tables.size()); ++t) {
      const TableDef& def = plan.tables[size_t(t)].table->definition();
      for (const ElementCompare& c : plan.tables[size_t(t)].rows.first().compares) {
        const QVariant value = tuple.rows[t].value(c.field);
        meets =
            !isNullValue(value) && compareOp(c.op, compareForSort(def.fields[c.field].type, value,
                                                                  tuple.elements.value(c.element)));
        if (!meets) break;
      }
    }
    if (meets) kept << tuple;
  }

  QList<QVariantList> answer;
  if (!summarised) {
    for (const Tuple& tuple : kept) {
      QVariantList values;
      for (const Column& c : columns)
        values << (c.kind == Column::Kind::Calc ? evaluate(*c.expr, tuple.elements)
                                                : tuple.rows[c.table].value(c.field));
      answer << values;
    }
  } else {
    // Grouped by the checked fields.
    struct Group {
      QVariantList fields;
      QList<QList<QVariant>> values;  // per summary column
    };
    std::map<QString, Group> groups;
    for (const Tuple& tuple : kept) {
      QVariantList key;
      for (const Column& c : columns)
        if (c.kind == Column::Kind::Field) key << tuple.rows[c.table].value(c.field);
      Group& group = groups[keyText(key)];
      group.fields = key;
      group.values.resize(columns.size());
      for (int i = 0; i < columns.size(); ++i)
        if (columns[i].kind == Column::Kind::Summary)
          group.values[i] << tuple.rows[columns[i].table].value(columns[i].field);
    }
    for (auto& [key, group] : groups) {
      QVariantList values;
      int fieldAt = 0;
      for (int i = 0; i < columns.size(); ++i) {
        const Column& c = columns[i];
        if (c.kind == Column::Kind::Field) {
          values << group.fields[fieldAt++];
          continue;
        }
        if (c.kind == Column::Kind::Calc) {
          values << QVariant();
          continue;
        }
        QList<QVariant> seen;
        for (const QVariant& v : group.values[i]) {
          if (isNullValue(v)) continue;
          if (!c.all && std::any_of(seen.begin(), seen.end(), [&](const QVariant& s) {
                return compareForSort(c.def.type, s, v) == 0;
              }))
            continue;
          seen << v;
        }
        switch (c.summary) {
          case SummaryKind::Count:
            values << int(seen.size());
            break;
          case SummaryKind::Sum:
          case SummaryKind::Average: {
            double sum = 0;
            for (const QVariant& v : seen) sum += v.toDouble();
            if (seen.isEmpty()) {
              values << QVariant();
            } else {
              values << (c.summary == SummaryKind::Sum ? sum : sum / double(seen.size()));
            }
            break;
          }
          case SummaryKind::Min:
          case SummaryKind::Max: {
            QVariant best;
            for (const QVariant& v : seen) {
              const int cmp = isNullValue(best) ? 0 : compareForSort(c.def.type, v, best);
              if (isNullValue(best) || (c.summary == SummaryKind::Min ? cmp < 0 : cmp > 0))
                best = v;
            }
            values << best;
            break;
          }
        }
      }
      answer << values;
    }
  }

  for (int i = 0; i < columns.size(); ++i) {
    const Column& c = columns[i];
    FieldDef field = c.def;
    field.name = c.name;
    if (c.kind == Column::Kind::Calc) {
      bool numbers = true;
      int widest = 1;
      for (const QVariantList& row : answer) {
        if (isNullValue(row[i])) continue;
        numbers = numbers && isNumber(row[i]);
        widest = std::max(widest, int(row[i].toString().size()));
      }
      field = numbers ? FieldDef{c.name, FieldType::Number, 0}
                      : FieldDef{c.name, widest > 255 ? FieldType::Memo : FieldType::Alpha,
                                 std::min(widest, 255)};
      if (!numbers)
        for (QVariantList& row : answer)
          if (!isNullValue(row[i])) row[i] = row[i].toString();
    } else if (c.kind == Column::Kind::Summary) {
      if (c.summary == SummaryKind::Count) field = FieldDef{c.name, FieldType::Long, 0};
      if (c.summary == SummaryKind::Sum || c.summary == SummaryKind::Average)
        field = FieldDef{c.name,
                         c.def.type == FieldType::Money ? FieldType::Money : FieldType::Number, 0};
    }
    answerDef.fields << field;
  }
  if (!keepDuplicates) {
    auto before = [&](const QVariantList& a, const QVariantList& b) {
      for (const SortKey& k : sortKeys) {
        const int c = compareForSort(answerDef.fields[k.field].type, a[k.field], b[k.field]);
        if (c != 0) return k.descending ? c > 0 : c < 0;
      }
      return false;
    };
    std::stable_sort(answer.begin(), answer.end(), before);
    auto same = [&](const QVariantList& a, const QVariantList& b) {
      return !before(a, b) && !before(b, a);
    };
    answer.erase(std::unique(answer.begin(), answer.end(), same), answer.end());
  }
  return std::unique_ptr<ForeignTable>(std::make_unique<AnswerTable>(answerDef, answer));
}

Result<std::unique_ptr<ForeignTable>> runQbeFile(const QString& path, const TaskProgress& progress,
                                                 const ForeignOpenOptions& options) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return Status::error(
        Status::Code::NotFound,
        QStringLiteral("Cannot read the query %1: %2").arg(path, file.errorString()));
  auto query = parseQbe(file.read(1 << 20), options.codePage);
  if (!query)
    return Status::error(query.status().code(), QFileInfo(path).fileName() + QStringLiteral(", ") +
                                                    query.status().message());
  auto answer = runQbe(*query, QFileInfo(path).absolutePath(), progress, options);
  if (!answer)
    return Status::error(answer.status().code(), QFileInfo(path).fileName() + QStringLiteral(", ") +
                                                     answer.status().message());
  return answer;
}

}  // namespace host::query
