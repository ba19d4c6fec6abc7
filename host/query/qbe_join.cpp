#include "host/query/qbe_join.h"

#include <QSet>
#include <algorithm>
#include <map>

#include "host/query/qbe_match.h"
#include "host/query/rows_table.h"

namespace host::query {

Result<QList<Tuple>> joinTables(Plan& plan, const TaskProgress& progress) {
  const QList<QSet<QString>>& boundHere = plan.boundHere;
  const int count = int(plan.tables.size());
  // The tables whose every row is kept go first, so that a row of theirs
  // that nothing matches is still there to keep.
  QList<int> order;
  for (bool inclusive : {true, false})
    for (int t = 0; t < count; ++t)
      if (plan.tables[size_t(t)].rows.first().inclusive == inclusive) order << t;
  Tuple start;
  for (int t = 0; t < count; ++t) {
    start.rows << QVariantList();
    start.indices << -1;
  }
  QList<Tuple> tuples{start};
  QSet<QString> bound;     // by the tables joined so far
  bool inclusive = false;  // whether one of them keeps every row
  for (const int t : order) {
    TableSpec& source = plan.tables[size_t(t)];
    ForeignTable& table = *source.table;
    const RowSpec& row = source.rows.first();
    // An insert's rows are to come, not read; a set's are read on their own.
    if (row.action == RowSpec::Action::Insert || row.action == RowSpec::Action::Set) continue;
    QStringList joinElements;
    for (const auto& binding : row.bindings)
      if (bound.contains(binding.second) && !joinElements.contains(binding.second))
        joinElements << binding.second;
    struct Match {
      qint64 index;
      QVariantList values;
      Elements own;
    };
    QHash<QString, QList<Match>> matches;
    // Only rows some combination so far can join are kept.
    QSet<QString> wanted;
    if (!joinElements.isEmpty()) {
      for (const Tuple& tuple : tuples) {
        QVariantList key;
        for (const QString& e : joinElements) key << tuple.elements.value(e);
        wanted.insert(keyText(key));
      }
    }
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
      const QString text = keyText(key);
      if (!joinElements.isEmpty() && !wanted.contains(text)) continue;
      matches[text] << Match{i, *values, own};
    }
    QList<Tuple> joined;
    for (const Tuple& tuple : tuples) {
      QVariantList key;
      for (const QString& e : joinElements) key << tuple.elements.value(e);
      const auto found = matches.constFind(keyText(key));
      if (found == matches.constEnd()) {
        if (inclusive && !joinElements.isEmpty()) joined << tuple;  // kept, this table blank
        continue;
      }
      for (const auto& [index, values, own] : *found) {
        Tuple next = tuple;
        next.rows[t] = values;
        next.indices[t] = index;
        for (auto it = own.begin(); it != own.end(); ++it)
          if (!next.elements.contains(it.key())) next.elements.insert(it.key(), it.value());
        joined << next;
      }
    }
    tuples = joined;
    for (const auto& binding : row.bindings) bound.insert(binding.second);
    inclusive = inclusive || row.inclusive;
  }
  return tuples;
}

QList<Tuple> meetingCompares(const Plan& plan, const QList<Tuple>& tuples) {
  QList<Tuple> kept;
  for (const Tuple& tuple : tuples) {
    bool meets = true;
    for (int t = 0; meets && t < int(plan.tables.size()); ++t) {
      const TableDef& def = plan.tables[size_t(t)].table->definition();
      if (tuple.indices[t] < 0) continue;  // a table an outer join left blank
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
  return kept;
}

namespace {

// The values each set row's elements take in the rows it selects.
Result<QHash<QString, QSet<QString>>> setsOf(Plan& plan, const TaskProgress& progress) {
  QHash<QString, QSet<QString>> sets;
  for (int t = 0; t < int(plan.tables.size()); ++t) {
    TableSpec& source = plan.tables[size_t(t)];
    const RowSpec& row = source.rows.first();
    if (row.action != RowSpec::Action::Set) continue;
    for (const auto& binding : row.bindings) sets[binding.second];  // an empty set is a set
    ForeignTable& table = *source.table;
    const qint64 total = table.rowCount();
    for (qint64 i = 0; i < total; ++i) {
      if (progress && i % kProgressEvery == 0 && !progress(i, total))
        return Status::error(Status::Code::Cancelled, QStringLiteral("The query was cancelled"));
      auto values = table.row(i);
      if (!values) return values.status();
      Elements own;
      if (!rowMeets(row, *values, table.definition(), own, plan.boundHere[t])) continue;
      for (auto it = own.begin(); it != own.end(); ++it) sets[it.key()].insert(keyText({*it}));
    }
  }
  return sets;
}

bool setHolds(SetKind kind, const QSet<QString>& group, const QSet<QString>& set) {
  switch (kind) {
    case SetKind::Only:
      return set.contains(group);
    case SetKind::No:
      return !group.intersects(set);
    case SetKind::Every:
      return group.contains(set);
    case SetKind::Exactly:
      return group == set;
  }
  return false;
}

}  // namespace

Result<QList<Tuple>> meetingSets(Plan& plan, const QList<Tuple>& tuples,
                                 const TaskProgress& progress) {
  QList<QPair<int, SetCompare>> compares;
  QList<QPair<int, int>> grouping;  // table, field
  for (const Column& c : plan.columns)
    if (c.kind == Column::Kind::Field) grouping << qMakePair(c.table, c.field);
  for (int t = 0; t < int(plan.tables.size()); ++t) {
    const RowSpec& row = plan.tables[size_t(t)].rows.first();
    for (const SetCompare& c : row.setCompares) compares << qMakePair(t, c);
    for (int field : row.groupBy) grouping << qMakePair(t, field);
  }
  if (compares.isEmpty()) return tuples;
  auto sets = setsOf(plan, progress);
  if (!sets) return sets.status();
  // The tuples by their group: the checked and groupby fields.
  std::map<QString, QList<int>> groups;
  for (int i = 0; i < tuples.size(); ++i) {
    QVariantList key;
    for (const auto& [t, field] : grouping) key << tuples[i].rows[t].value(field);
    groups[keyText(key)] << i;
  }
  QList<bool> keep(tuples.size(), false);
  for (const auto& [key, members] : groups) {
    bool holds = true;
    for (const auto& [t, c] : compares) {
      QSet<QString> values;
      for (int i : members) {
        const QVariant v = tuples[i].rows[t].value(c.field);
        if (!isNullValue(v)) values.insert(keyText({v}));
      }
      holds = holds && setHolds(c.kind, values, sets->value(c.element));
    }
    for (int i : members) keep[i] = holds;
  }
  QList<Tuple> kept;
  for (int i = 0; i < tuples.size(); ++i)
    if (keep[i]) kept << tuples[i];
  return kept;
}

namespace {

QList<QVariantList> plainRows(const Plan& plan, const QList<Tuple>& kept) {
  const QList<Column>& columns = plan.columns;
  QList<QVariantList> answer;
  for (const Tuple& tuple : kept) {
    QVariantList values;
    for (const Column& c : columns)
      values << (c.kind == Column::Kind::Calc ? evaluate(*c.expr, tuple.elements)
                                              : tuple.rows[c.table].value(c.field));
    answer << values;
  }
  return answer;
}

// Grouped by the checked fields.
// The summaries grouped by the checked fields, worked out as the rows come.
class Grouper {
 public:
  explicit Grouper(const QList<Column>& columns) : m_columns(columns) {}

  // One combination of rows, a row of each table.
  void add(const QList<QVariantList>& rows) {
    const QList<Column>& columns = m_columns;
    QVariantList key;
    for (const Column& c : columns)
      if (c.kind == Column::Kind::Field) key << rows[c.table].value(c.field);
    Group& group = m_groups[keyText(key)];
    if (group.summaries.isEmpty()) {
      group.fields = key;
      group.summaries.resize(columns.size());
    }
    for (int i = 0; i < columns.size(); ++i) {
      const Column& c = columns[i];
      if (c.kind != Column::Kind::Summary) continue;
      const QVariant v = rows[c.table].value(c.field);
      if (isNullValue(v)) continue;
      Summary& summary = group.summaries[i];
      if (!c.all) {
        const QString text = keyText({v});
        if (summary.seen.contains(text)) continue;
        summary.seen.insert(text);
      }
      ++summary.count;
      if (c.summary == SummaryKind::Sum || c.summary == SummaryKind::Average)
        summary.sum += v.toDouble();
      if (c.summary == SummaryKind::Min || c.summary == SummaryKind::Max) {
        const int cmp = isNullValue(summary.best) ? 0 : compareForSort(c.def.type, v, summary.best);
        if (isNullValue(summary.best) || (c.summary == SummaryKind::Min ? cmp < 0 : cmp > 0))
          summary.best = v;
      }
    }
  }

  QList<QVariantList> rows() const;

 private:
  // One summary of one group: a value counted `unique` once.
  struct Summary {
    qint64 count = 0;
    double sum = 0;
    QVariant best;
    QSet<QString> seen;
  };
  struct Group {
    QVariantList fields;
    QList<Summary> summaries;  // per column
  };
  const QList<Column>& m_columns;
  std::map<QString, Group> m_groups;
};

QList<QVariantList> Grouper::rows() const {
  const QList<Column>& columns = m_columns;
  QList<QVariantList> answer;
  for (const auto& [key, group] : m_groups) {
    QVariantList values;
    int fieldAt = 0;
    for (int i = 0; i < columns.size(); ++i) {
      const Column& c = columns[i];
      const Summary& summary = group.summaries[i];
      switch (c.kind) {
        case Column::Kind::Field:
          values << group.fields[fieldAt++];
          continue;
        case Column::Kind::Calc:
          values << QVariant();
          continue;
        case Column::Kind::Summary:
          break;
      }
      switch (c.summary) {
        case SummaryKind::Count:
          values << int(summary.count);
          break;
        case SummaryKind::Sum:
          values << (summary.count ? QVariant(summary.sum) : QVariant());
          break;
        case SummaryKind::Average:
          values << (summary.count ? QVariant(summary.sum / double(summary.count)) : QVariant());
          break;
        case SummaryKind::Min:
        case SummaryKind::Max:
          values << summary.best;
          break;
      }
    }
    answer << values;
  }
  return answer;
}

QList<QVariantList> summaryRows(const Plan& plan, const QList<Tuple>& kept) {
  Grouper grouper(plan.columns);
  for (const Tuple& tuple : kept) grouper.add(tuple.rows);
  return grouper.rows();
}

// A summary of one table streams: each row that meets a row of the query
// goes into its group as it is read.
Result<QList<QVariantList>> summaryOfOneTable(Plan& plan, const TaskProgress& progress) {
  TableSpec& source = plan.tables.front();
  ForeignTable& table = *source.table;
  Grouper grouper(plan.columns);
  const qint64 total = table.rowCount();
  for (qint64 i = 0; i < total; ++i) {
    if (progress && i % kProgressEvery == 0 && !progress(i, total))
      return Status::error(Status::Code::Cancelled, QStringLiteral("The query was cancelled"));
    auto values = table.row(i);
    if (!values) return values.status();
    for (const RowSpec& row : source.rows) {
      Elements elements;
      if (rowMeets(row, *values, table.definition(), elements, plan.boundHere[0])) {
        grouper.add({*values});
        break;
      }
    }
  }
  return grouper.rows();
}

// The answer's fields: a calc is a number when every value is one, text
// otherwise; counts are long integers, sums and averages numbers (money of
// money).
void typeFields(Plan& plan, QList<QVariantList>& answer) {
  const QList<Column>& columns = plan.columns;
  TableDef& answerDef = plan.answer;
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
}

void sortAndDropDuplicates(const Plan& plan, QList<QVariantList>& answer) {
  const TableDef& answerDef = plan.answer;
  const QList<SortKey>& sortKeys = plan.sortKeys;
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

}  // namespace

Result<std::unique_ptr<ForeignTable>> answerJoined(std::vector<Plan>& plans,
                                                   const TaskProgress& progress) {
  if (plans.size() == 1 && plans.front().tables.size() == 1 && plans.front().summarised) {
    Plan& plan = plans.front();
    auto answer = summaryOfOneTable(plan, progress);
    if (!answer) return answer.status();
    typeFields(plan, *answer);
    if (!plan.keepDuplicates) sortAndDropDuplicates(plan, *answer);
    return std::unique_ptr<ForeignTable>(
        std::make_unique<RowsTable>(plan.answer, plan.answerInfo, *answer));
  }
  QList<Tuple> kept;
  for (Plan& question : plans) {
    auto tuples = joinTables(question, progress);
    if (!tuples) return tuples.status();
    auto inSets = meetingSets(question, meetingCompares(question, *tuples), progress);
    if (!inSets) return inSets.status();
    kept << *inSets;
  }
  Plan& plan = plans.front();
  QList<QVariantList> answer = plan.summarised ? summaryRows(plan, kept) : plainRows(plan, kept);
  typeFields(plan, answer);
  if (!plan.keepDuplicates) sortAndDropDuplicates(plan, answer);
  return std::unique_ptr<ForeignTable>(
      std::make_unique<RowsTable>(plan.answer, plan.answerInfo, answer));
}

}  // namespace host::query
