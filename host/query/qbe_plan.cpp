#include "host/query/qbe_plan.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <functional>

#include "host/query/condition.h"
#include "host/query/qbe_order.h"
#include "host/query/qbe_questions.h"
#include "host/query/qbe_settings.h"

namespace host::query {

Status refused(int line, const QString& why) {
  return Status::error(Status::Code::Unsupported, QStringLiteral("Line %1: %2").arg(line).arg(why));
}

namespace {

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

const QStringList& unsupportedWords() {
  static const QStringList words{QStringLiteral("only"), QStringLiteral("every"),
                                 QStringLiteral("exactly")};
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

// `entry` with each ~variable replaced by its value: a number as it is,
// anything else as quoted text, so that a value is only ever a value and
// never changes what the entry asks.
Result<QString> withVariables(const QString& entry, int line, const QbeSettings& settings) {
  static const QRegularExpression variable(QStringLiteral("~(\\w+)"));
  static const QRegularExpression number(QStringLiteral("^-?\\d+(\\.\\d+)?$"));
  // Most entries have none, and need no pattern compiled.
  if (!entry.contains(QLatin1Char('~'))) return entry;
  QString out;
  qsizetype at = 0;
  for (auto it = variable.globalMatch(entry); it.hasNext();) {
    const auto m = it.next();
    const QString name = m.captured(1).toUpper();
    if (!settings.variables.contains(name))
      return Status::error(
          Status::Code::Invalid,
          QStringLiteral("Line %1: the query needs a value for ~%2").arg(line).arg(m.captured(1)));
    QString value = settings.variables.value(name);
    if (!number.match(value).hasMatch()) {
      value.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
      value.replace(QLatin1Char('"'), QLatin1String("\\\""));
      value = QLatin1Char('"') + value + QLatin1Char('"');
    }
    out += entry.mid(at, m.capturedStart() - at) + value;
    at = m.capturedEnd();
  }
  return out + entry.mid(at);
}

// A value a query puts into a field: a constant as conditions write it, or
// a calculation over example elements.
Result<ExprPtr> valueOf(const FieldDef& def, const QString& text, int line) {
  static const QRegularExpression element(QStringLiteral("(^|[^\\w])_\\w"));
  if (text.isEmpty()) {
    auto blank = std::make_shared<Expr>();
    blank->kind = Expr::Kind::Constant;
    return blank;
  }
  if (element.match(text).hasMatch()) {
    QString error;
    ExprPtr e = parseCalc(text, &error);
    if (!e) return refused(line, QStringLiteral("%1, \"%2\": %3").arg(def.name, text, error));
    return e;
  }
  auto value = Condition::literal(text, def);
  if (!value)
    return refused(line,
                   QStringLiteral("%1, \"%2\": %3").arg(def.name, text, value.status().message()));
  auto constant = std::make_shared<Expr>();
  constant->kind = Expr::Kind::Constant;
  constant->constant = *value;
  return constant;
}

// One entry of an insert row: the new row's value for the field.
Status readInserted(const FieldDef& def, int field, const QString& entry, int line, RowSpec& row) {
  auto value = valueOf(def, entry, line);
  if (!value) return value.status();
  row.inserted << qMakePair(field, *value);
  return Status::ok();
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
    if (word == QLatin1String("changeto")) {
      auto value = valueOf(def, restAfterWord(part), line);
      if (!value) return value.status();
      row.changeTo << qMakePair(field, *value);
      continue;
    }
    // The patterns below are matched only against what could hold them: an
    // example element, " as "; a plain condition compiles none of them.
    static const QRegularExpression inclusive(QStringLiteral("^_\\w+!$"));
    if (part.startsWith(QLatin1Char('_')) && inclusive.match(part).hasMatch()) {
      // The outer join: every row of this table, matched or not.
      row.inclusive = true;
      part.chop(1);
      word = firstWord(part);
    }
    static const QRegularExpression setCompare(
        QStringLiteral("^(only|no|every|exactly)\\s+(_\\w+)$"),
        QRegularExpression::CaseInsensitiveOption);
    if (auto m = part.contains(QLatin1Char('_')) ? setCompare.match(part) : QRegularExpressionMatch();
        m.hasMatch()) {
      static const QStringList kinds{"only", "no", "every", "exactly"};
      row.setCompares << SetCompare{field, SetKind(kinds.indexOf(m.captured(1).toLower())),
                                    m.captured(2).toLower()};
      continue;
    }
    if (word == QLatin1String("groupby") && restAfterWord(part).isEmpty()) {
      row.groupBy << field;
      continue;
    }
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
    if (auto m = part.contains(QLatin1String("as"), Qt::CaseInsensitive) ? asTail.match(part)
                                                                          : QRegularExpressionMatch();
        m.hasMatch() && !part.startsWith(QLatin1Char('"'))) {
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
        QString error;
        calc.expr = parseCalc(part, &error);
        if (!calc.expr) return refused(line, QStringLiteral("calc %1: %2").arg(part, error));
        calc.kind = Column::Kind::Calc;
        calc.name = asName;
        if (asName.isEmpty()) calc.calcText = part.simplified();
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
    const bool underscore = part.contains(QLatin1Char('_'));
    static const QRegularExpression element(QStringLiteral("^_\\w+$"));
    if (underscore && element.match(part).hasMatch()) {
      row.bindings << qMakePair(field, part.toLower());
      continue;
    }
    static const QRegularExpression compare(QStringLiteral("^(<=|>=|<>|<|>|=)\\s*(_\\w+)$"));
    if (auto m = underscore ? compare.match(part) : QRegularExpressionMatch(); m.hasMatch()) {
      static const QStringList ops{"=", "<>", "<", "<=", ">", ">="};
      row.compares << ElementCompare{field, Op(ops.indexOf(m.captured(1))),
                                     m.captured(2).toLower()};
      continue;
    }
    static const QRegularExpression inArithmetic(QStringLiteral("(^|[^\\w])_\\w"));
    if (underscore && part.contains(inArithmetic))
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

// Each table the query names, found whatever its name's case.
Status openTables(const QbeQuery& query, const QString& directory,
                  const ForeignOpenOptions& options, const QbeSettings& settings, Plan& plan) {
  for (const QbeTableBlock& block : query.tables) {
    auto place = placeOf(block.table, directory, settings);
    if (!place)
      return Status::error(
          place.status().code(),
          QStringLiteral("Line %1: %2").arg(block.line).arg(place.status().message()));
    const QString path = fileIn(place->folder, place->name);
    if (path.isEmpty())
      return Status::error(Status::Code::NotFound,
                           QStringLiteral("Line %1: The table %2 does not exist in %3")
                               .arg(block.line)
                               .arg(place->name, place->folder));
    auto table = ForeignTable::open(path, options);
    if (!table) return table.status();
    if (plan.tables.empty()) {
      const ForeignTableInfo& first = (*table)->info();
      plan.answerInfo.format = QStringLiteral("Query answer");
      plan.answerInfo.version = first.version;
      plan.answerInfo.codePage = first.textCodePage ? first.textCodePage : first.codePage;
      plan.answerInfo.textCodePage = plan.answerInfo.codePage;
    }
    plan.tables.push_back(TableSpec{path, std::move(table).value(), {}});
  }
  // A query of several tables asks one question a row of each (see
  // questionsOf).
  if (plan.tables.size() > 1) {
    for (const QbeTableBlock& block : query.tables) {
      if (block.rows.size() > 1)
        return Status::error(Status::Code::Invalid,
                             QStringLiteral("Line %1: one question takes one row of %2")
                                 .arg(block.rowLines[1])
                                 .arg(block.table));
    }
  }
  return Status::ok();
}

// Each row's entries, and the answer's columns as the first row shows them.
Status readBlocks(const QbeQuery& query, const QbeSettings& settings, Plan& plan) {
  QList<Column>& columns = plan.columns;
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
      const QString own = entries.value(0).toLower();
      RowSpec row;
      if (own == QLatin1String("insert")) {
        row.action = RowSpec::Action::Insert;
      } else if (own == QLatin1String("delete")) {
        row.action = RowSpec::Action::Delete;
      } else if (own == QLatin1String("set")) {
        row.action = RowSpec::Action::Set;
      } else if (own == QLatin1String("find")) {
        row.action = RowSpec::Action::Find;
        if (plan.findIn >= 0 || block.rows.size() > 1)
          return refused(line, QStringLiteral("a query finds in one row of one table"));
        plan.findIn = t;
      } else if (!own.isEmpty()) {
        return refused(
            line,
            QStringLiteral("\"%1\" under %2 is not supported").arg(entries.value(0), block.table));
      }
      QList<Column> rowColumns;
      for (int f = 0; f < fields.size(); ++f) {
        auto entry = withVariables(entries.value(f + 1), line, settings);
        if (!entry) return entry.status();
        if (row.action == RowSpec::Action::Insert) {
          if (Status read = readInserted(def.fields[fields[f]], fields[f], *entry, line, row);
              !read)
            return read;
          continue;
        }
        QList<Column> cell;
        if (Status read = readEntry(plan, t, fields[f], *entry, line, row, true, cell); !read)
          return read;
        rowColumns << cell;
      }
      if ((row.action == RowSpec::Action::Set || row.action == RowSpec::Action::Find) &&
          !rowColumns.isEmpty())
        return refused(line, QStringLiteral("a set row of %1 shows nothing: it has no check "
                                            "marks and no calc")
                                 .arg(block.table));
      if (row.changes()) {
        if (!plan.changes) {
          plan.changeLine = line;
          plan.changeWord = row.action == RowSpec::Action::Insert   ? QStringLiteral("INSERT")
                            : row.action == RowSpec::Action::Delete ? QStringLiteral("DELETE")
                                                                    : QStringLiteral("CHANGETO");
        }
        plan.changes = true;
        if (!rowColumns.isEmpty())
          return refused(line, QStringLiteral("a row that changes %1 shows nothing: it has no "
                                              "check marks and no calc")
                                   .arg(block.table));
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
  if (columns.isEmpty() && !plan.changes && plan.findIn < 0)
    return refused(query.tables.first().line, QStringLiteral("nothing is checked for the answer"));
  if (!columns.isEmpty() && plan.changes)
    return refused(query.tables.first().line,
                   QStringLiteral("a query that changes tables shows no answer: it has no check "
                                  "marks and no calc"));
  return Status::ok();
}

// Where each example element is first bound; an element compared with or
// calculated on must be bound somewhere.
Status bindElements(const QbeQuery& query, Plan& plan) {
  const QList<Column>& columns = plan.columns;
  QHash<QString, int>& boundIn = plan.boundIn;
  QList<QSet<QString>>& boundHere = plan.boundHere;
  boundHere.resize(int(plan.tables.size()));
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
      for (const SetCompare& c : row.setCompares) {
        const int in = boundIn.value(c.element, -1);
        if (in < 0 || plan.tables[size_t(in)].rows.first().action != RowSpec::Action::Set)
          return refused(
              query.tables[t].line,
              QStringLiteral("%1 is compared with a set, and no set row binds it").arg(c.element));
      }
    }
  }
  std::function<bool(const Expr&)> known = [&](const Expr& e) {
    if (e.kind == Expr::Kind::Element && !boundIn.contains(e.element)) return false;
    return (!e.left || known(*e.left)) && (!e.right || known(*e.right));
  };
  for (const Column& c : columns) {
    if (c.kind != Column::Kind::Calc) continue;
    if (!known(*c.expr))
      return refused(query.tables[c.table].line,
                     QStringLiteral("a calc uses an example element bound nowhere"));
  }
  for (int t = 0; t < int(plan.tables.size()); ++t) {
    for (const RowSpec& row : plan.tables[size_t(t)].rows) {
      for (const auto& [field, e] : row.changeTo + row.inserted)
        if (!known(*e))
          return refused(query.tables[t].line,
                         QStringLiteral("a value put into %1 uses an example element bound "
                                        "nowhere")
                             .arg(query.tables[t].table));
    }
  }
  return Status::ok();
}

void elementsOf(const Expr& e, QSet<QString>& into) {
  if (e.kind == Expr::Kind::Element) into.insert(e.element);
  if (e.left) elementsOf(*e.left, into);
  if (e.right) elementsOf(*e.right, into);
}

// Every image must be linked to the others by an example element it shares
// with them; images that nothing links would answer unrelated questions
// (and their cross product), which the language refuses.
Status checkLinked(const QbeQuery& query, const Plan& plan) {
  const int images = int(plan.tables.size());
  if (images < 2) return Status::ok();
  QList<QSet<QString>> used(images);
  for (int t = 0; t < images; ++t) {
    for (const RowSpec& row : plan.tables[size_t(t)].rows) {
      for (const auto& binding : row.bindings) used[t].insert(binding.second);
      for (const ElementCompare& c : row.compares) used[t].insert(c.element);
      for (const auto& [field, e] : row.changeTo + row.inserted) elementsOf(*e, used[t]);
      for (const SetCompare& c : row.setCompares) used[t].insert(c.element);
    }
  }
  for (const Column& c : plan.columns)
    if (c.kind == Column::Kind::Calc) elementsOf(*c.expr, used[c.table]);
  QList<bool> reached(images, false);
  QList<int> waiting{0};
  reached[0] = true;
  while (!waiting.isEmpty()) {
    const int t = waiting.takeLast();
    for (int other = 0; other < images; ++other) {
      if (reached[other] || !used[t].intersects(used[other])) continue;
      reached[other] = true;
      waiting << other;
    }
  }
  for (int t = 0; t < images; ++t) {
    if (!reached[t])
      return Status::error(Status::Code::Invalid,
                           QStringLiteral("Line %1: the query asks unrelated questions: no example "
                                          "element links %2 to %3")
                               .arg(query.tables[t].line)
                               .arg(query.tables[t].table, query.tables[0].table));
  }
  return Status::ok();
}

// A calc without `as` is named by its text, each example element replaced
// by the name of the field it is first bound in: `calc _b / _cc` under
// "Sum of B" and "CC" is "Sum of B / CC".
void nameCalcs(Plan& plan) {
  QHash<QString, QString> fieldOf;
  for (const TableSpec& table : plan.tables) {
    for (const RowSpec& row : table.rows) {
      for (const auto& [field, element] : row.bindings)
        if (!fieldOf.contains(element))
          fieldOf.insert(element, table.table->definition().fields[field].name);
    }
  }
  static const QRegularExpression element(QStringLiteral("_\\w+"));
  for (Column& c : plan.columns) {
    if (c.kind != Column::Kind::Calc || !c.name.isEmpty()) continue;
    QString name;
    bool quoted = false;
    for (int i = 0; i < c.calcText.size(); ++i) {
      const QChar ch = c.calcText[i];
      if (ch == QLatin1Char('"')) quoted = !quoted;
      const auto m = quoted ? QRegularExpressionMatch()
                            : element.match(c.calcText, i, QRegularExpression::NormalMatch,
                                            QRegularExpression::AnchorAtOffsetMatchOption);
      if (m.hasMatch()) {
        name += fieldOf.value(m.captured().toLower(), m.captured());
        i = int(m.capturedEnd()) - 1;
        continue;
      }
      name += ch;
    }
    c.name = name;
  }
}

// The OPTIONS: the query names. An option not known here is refused by name
// rather than passed over, since passing over a word that changes what a
// query writes would answer it otherwise than it asks.
Status readOptions(const QbeQuery& query, Plan& plan) {
  for (int i = 0; i < query.options.size(); ++i) {
    const QString& option = query.options[i];
    if (option == QLatin1String("NO AUXILIARY TABLES")) {
      plan.auxiliaryTables = false;
    } else if (option == QLatin1String("AUXILIARY TABLES")) {
      plan.auxiliaryTables = true;
    } else {
      return refused(query.optionLines[i],
                     QStringLiteral("\"%1\" is not an option of a query known here (NO "
                                    "AUXILIARY TABLES is); the query is not run without it")
                         .arg(option));
    }
  }
  return Status::ok();
}

// Whether the questions show the same fields.
Status sameColumns(const std::vector<Plan>& plans, const QList<QbeQuery>& questions) {
  const QList<Column>& first = plans.front().columns;
  for (size_t k = 1; k < plans.size(); ++k) {
    const QList<Column>& these = plans[k].columns;
    bool same = these.size() == first.size();
    for (int i = 0; same && i < these.size(); ++i)
      same = these[i].table == first[i].table && these[i].field == first[i].field &&
             these[i].kind == first[i].kind;
    if (!same)
      return refused(questions[int(k)].tables.first().rowLines.value(0),
                     QStringLiteral("the rows of the query show different fields"));
  }
  return Status::ok();
}

}  // namespace

Result<Plan> planQuery(const QbeQuery& query, const QString& directory,
                       const ForeignOpenOptions& options, const QbeSettings& settings) {
  Plan plan;
  plan.memoryBudget = settings.memoryBudget;
  if (Status read = readOptions(query, plan); !read) return read;
  if (Status opened = openTables(query, directory, options, settings, plan); !opened) return opened;
  if (Status read = readBlocks(query, settings, plan); !read) return read;
  if (Status bound = bindElements(query, plan); !bound) return bound;
  if (Status linked = checkLinked(query, plan); !linked) return linked;
  nameCalcs(plan);
  if (Status ordered = orderColumns(query, plan); !ordered) return ordered;
  if (Status sorted = orderRows(query, plan); !sorted) return sorted;
  return plan;
}

Result<PlannedQuestions> planQuestions(const QbeQuery& query, const QString& directory,
                                       const ForeignOpenOptions& options,
                                       const QbeSettings& settings) {
  auto questions = questionsOf(query);
  if (!questions) return questions.status();
  PlannedQuestions planned{*questions, {}};
  for (const QbeQuery& question : planned.questions) {
    auto plan = planQuery(question, directory, options, settings);
    if (!plan) return plan.status();
    planned.plans.push_back(std::move(plan).value());
  }
  if (Status same = sameColumns(planned.plans, planned.questions); !same) return same;
  return planned;
}

}  // namespace host::query
