#include "host/query/qbe_join.h"

#include <QSet>
#include <algorithm>
#include <functional>
#include <map>

#include "host/query/qbe_groups.h"
#include "host/query/qbe_match.h"
#include "host/query/rows_table.h"
#include "host/tables/view/view_rows.h"

namespace host::query {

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

// Whether the combination meets the compares with elements bound in
// another table.
bool meetsCompares(const Plan& plan, const Layout& layout, const QVariantList& flat) {
  for (int t = 0; t < int(plan.tables.size()); ++t) {
    if (layout.index(flat, t) < 0) continue;  // a table an outer join left blank
    const TableDef& def = plan.tables[size_t(t)].table->definition();
    for (const ElementCompare& c : plan.tables[size_t(t)].rows.first().compares) {
      const QVariant value = layout.value(flat, t, c.field);
      if (isNullValue(value) || !compareOp(c.op, compareForSort(def.fields[c.field].type, value,
                                                                layout.element(flat, c.element))))
        return false;
    }
  }
  return true;
}

// The combinations of the groups (by the checked and groupby fields) whose
// values compare with the sets as asked: the groups' values are gathered in
// one pass, the combinations of the groups that hold kept in a second.
Result<std::unique_ptr<SpilledRows>> meetingSets(Plan& plan, const Layout& layout,
                                                 std::unique_ptr<SpilledRows> rows,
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
  if (compares.isEmpty()) return rows;
  auto sets = setsOf(plan, progress);
  if (!sets) return sets.status();
  auto groupOf = [&](const QVariantList& flat) {
    QVariantList key;
    for (const auto& [t, field] : grouping) key << layout.value(flat, t, field);
    return keyText(key);
  };
  std::map<QString, QList<QSet<QString>>> groups;  // each compare's values
  for (qint64 i = 0; i < rows->rowCount(); ++i) {
    auto flat = rows->row(i);
    if (!flat) return flat.status();
    QList<QSet<QString>>& values = groups[groupOf(*flat)];
    values.resize(compares.size());
    for (int k = 0; k < compares.size(); ++k) {
      const QVariant v = layout.value(*flat, compares[k].first, compares[k].second.field);
      if (!isNullValue(v)) values[k].insert(keyText({v}));
    }
  }
  QSet<QString> holding;
  for (const auto& [key, values] : groups) {
    bool holds = true;
    for (int k = 0; k < compares.size(); ++k)
      holds = holds &&
              setHolds(compares[k].second.kind, values[k], sets->value(compares[k].second.element));
    if (holds) holding.insert(key);
  }
  auto kept = std::make_unique<SpilledRows>(TableDef{}, ForeignTableInfo{}, plan.memoryBudget / 4);
  for (qint64 i = 0; i < rows->rowCount(); ++i) {
    auto flat = rows->row(i);
    if (!flat) return flat.status();
    if (!holding.contains(groupOf(*flat))) continue;
    if (Status added = kept->append(*flat); !added) return added;
  }
  if (Status finished = kept->finish(); !finished) return finished;
  return kept;
}

// The combinations that meet the query, the compares and sets too.
Result<std::unique_ptr<SpilledRows>> keptRows(Plan& plan, const Layout& layout,
                                              const TaskProgress& progress) {
  auto joined = joinedRows(plan, layout, plan.memoryBudget, progress);
  if (!joined) return joined.status();
  std::unique_ptr<SpilledRows> rows = std::move(joined).value();
  const bool compares = std::any_of(plan.tables.begin(), plan.tables.end(), [](const TableSpec& t) {
    return !t.rows.first().compares.isEmpty();
  });
  if (compares) {
    auto meeting =
        std::make_unique<SpilledRows>(TableDef{}, ForeignTableInfo{}, plan.memoryBudget / 4);
    for (qint64 i = 0; i < rows->rowCount(); ++i) {
      auto flat = rows->row(i);
      if (!flat) return flat.status();
      if (!meetsCompares(plan, layout, *flat)) continue;
      if (Status added = meeting->append(*flat); !added) return added;
    }
    if (Status finished = meeting->finish(); !finished) return finished;
    rows = std::move(meeting);
  }
  return meetingSets(plan, layout, std::move(rows), progress);
}

// A summary of one table streams: each row that meets a row of the query
// goes into its group as it is read.
Status summaryOfOneTable(Plan& plan, Grouper& grouper, const TaskProgress& progress) {
  TableSpec& source = plan.tables.front();
  ForeignTable& table = *source.table;
  const qint64 total = table.rowCount();
  for (qint64 i = 0; i < total; ++i) {
    if (progress && i % kProgressEvery == 0 && !progress(i, total))
      return Status::error(Status::Code::Cancelled, QStringLiteral("The query was cancelled"));
    auto values = table.row(i);
    if (!values) return values.status();
    for (const RowSpec& row : source.rows) {
      Elements elements;
      if (rowMeets(row, *values, table.definition(), elements, plan.boundHere[0])) {
        Status added = grouper.add([&](int, int field) { return values->value(field); });
        if (!added) return added;
        break;
      }
    }
  }
  return Status::ok();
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

// What a calc's values were: numbers throughout or not, and the widest's
// length as text.
struct CalcShape {
  bool numbers = true;
  int widest = 1;
  void see(const QVariant& v) {
    if (isNullValue(v)) return;
    numbers = numbers && isNumber(v);
    widest = std::max(widest, int(v.toString().size()));
  }
};

// The answer's fields: a calc is a number when every value is one, text
// otherwise; counts are long integers, sums and averages numbers (money of
// money).
void typeFields(Plan& plan, const QList<CalcShape>& shapes) {
  const QList<Column>& columns = plan.columns;
  TableDef& answerDef = plan.answer;
  for (int i = 0; i < columns.size(); ++i) {
    const Column& c = columns[i];
    FieldDef field = c.def;
    field.name = c.name;
    if (c.kind == Column::Kind::Calc) {
      const CalcShape& shape = shapes[i];
      field = shape.numbers
                  ? FieldDef{c.name, FieldType::Number, 0}
                  : FieldDef{c.name, shape.widest > 255 ? FieldType::Memo : FieldType::Alpha,
                             std::min(shape.widest, 255)};
    } else if (c.kind == Column::Kind::Summary) {
      if (c.summary == SummaryKind::Count) field = FieldDef{c.name, FieldType::Long, 0};
      if (c.summary == SummaryKind::Sum || c.summary == SummaryKind::Average)
        field = FieldDef{c.name,
                         c.def.type == FieldType::Money ? FieldType::Money : FieldType::Number, 0};
    }
    answerDef.fields << field;
  }
}

// A calc of text holds its values as text.
void asTyped(const QList<Column>& columns, const QList<CalcShape>& shapes, QVariantList& row) {
  for (int i = 0; i < columns.size(); ++i)
    if (columns[i].kind == Column::Kind::Calc && !shapes[i].numbers && !isNullValue(row[i]))
      row[i] = row[i].toString();
}

QList<CalcShape> shapesOf(const QList<QVariantList>& rows, int columns) {
  QList<CalcShape> shapes(columns);
  for (const QVariantList& row : rows)
    for (int i = 0; i < columns; ++i) shapes[i].see(row[i]);
  return shapes;
}

Result<std::unique_ptr<ForeignTable>> heldAnswer(Plan& plan, QList<QVariantList> answer) {
  const QList<CalcShape> shapes = shapesOf(answer, int(plan.columns.size()));
  typeFields(plan, shapes);
  for (QVariantList& row : answer) asTyped(plan.columns, shapes, row);
  if (!plan.keepDuplicates) sortAndDropDuplicates(plan, answer);
  return std::unique_ptr<ForeignTable>(
      std::make_unique<RowsTable>(plan.answer, plan.answerInfo, answer));
}

// An answer's rows in another order, some left out.
class OrderedRows : public ForeignTable {
 public:
  OrderedRows(std::unique_ptr<ForeignTable> rows, std::shared_ptr<const RowMap> order)
      : m_rows(std::move(rows)), m_order(std::move(order)), m_info(m_rows->info()) {
    m_info.rows = m_order->size();
  }
  const TableDef& definition() const override { return m_rows->definition(); }
  const ForeignTableInfo& info() const override { return m_info; }
  qint64 rowCount() const override { return m_order->size(); }
  Result<QVariantList> row(qint64 index) override { return m_rows->row(m_order->at(index)); }

 private:
  std::unique_ptr<ForeignTable> m_rows;
  std::shared_ptr<const RowMap> m_order;
  ForeignTableInfo m_info;
};

// The answer's rows read from the combinations that meet the query, as
// they are asked for: each column a field of one of the combination's rows
// or a calc worked out from its elements.
class CombinationAnswer : public ForeignTable {
 public:
  CombinationAnswer(const Plan& plan, Layout layout, std::unique_ptr<SpilledRows> rows,
                    QList<CalcShape> shapes)
      : m_columns(plan.columns),
        m_def(plan.answer),
        m_layout(std::move(layout)),
        m_rows(std::move(rows)),
        m_shapes(std::move(shapes)),
        m_calcs(std::any_of(m_columns.begin(), m_columns.end(),
                            [](const Column& c) { return c.kind == Column::Kind::Calc; })) {
    m_info = plan.answerInfo;
    m_info.rows = m_rows->rowCount();
  }
  const TableDef& definition() const override { return m_def; }
  const ForeignTableInfo& info() const override { return m_info; }
  qint64 rowCount() const override { return m_rows->rowCount(); }
  Result<QVariantList> row(qint64 index) override {
    auto flat = m_rows->row(index);
    if (!flat) return flat.status();
    QVariantList values = valuesOf(m_columns, m_layout, *flat, m_calcs);
    if (m_calcs) asTyped(m_columns, m_shapes, values);
    return values;
  }

  // The answer's columns in one combination.
  static QVariantList valuesOf(const QList<Column>& columns, const Layout& layout,
                               const QVariantList& flat, bool calcs) {
    const Elements elements = calcs ? layout.elements(flat) : Elements();
    QVariantList values;
    values.reserve(columns.size());
    for (const Column& column : columns)
      values << (column.kind == Column::Kind::Calc
                     ? evaluate(*column.expr, elements)
                     : layout.value(flat, column.table, column.field));
    return values;
  }

 private:
  QList<Column> m_columns;
  TableDef m_def;
  Layout m_layout;
  std::unique_ptr<SpilledRows> m_rows;
  QList<CalcShape> m_shapes;
  bool m_calcs;
  ForeignTableInfo m_info;
};

// Sorted by the plan's keys, each row once.
Result<std::unique_ptr<ForeignTable>> uniqueRows(const Plan& plan,
                                                 std::unique_ptr<ForeignTable> rows,
                                                 const TaskProgress& progress) {
  auto sorted = sortRows(*rows, nullptr, plan.sortKeys, progress);
  if (!sorted) return sorted.status();
  RowMap::Writer unique;
  QVariantList previous;
  for (qint64 i = 0; i < (*sorted)->size(); ++i) {
    auto row = rows->row((*sorted)->at(i));
    if (!row) return row.status();
    bool same = i > 0;
    for (const SortKey& k : plan.sortKeys) {
      if (!same) break;
      same =
          compareForSort(plan.answer.fields[k.field].type, (*row)[k.field], previous[k.field]) == 0;
    }
    if (!same) {
      if (Status added = unique.add((*sorted)->at(i)); !added) return added;
    }
    previous = std::move(row).value();
  }
  auto kept = unique.finish();
  if (!kept) return kept.status();
  return std::unique_ptr<ForeignTable>(
      std::make_unique<OrderedRows>(std::move(rows), std::move(kept).value()));
}

// An answer on file: typed, its calcs of text made text, sorted and each
// row once unless duplicates are kept.
Result<std::unique_ptr<ForeignTable>> spilledAnswer(Plan& plan, std::unique_ptr<SpilledRows> rows,
                                                    const QList<CalcShape>& shapes,
                                                    const TaskProgress& progress) {
  typeFields(plan, shapes);
  const bool texts =
      std::any_of(shapes.begin(), shapes.end(), [](const CalcShape& s) { return !s.numbers; });
  if (texts) {
    auto typed = std::make_unique<SpilledRows>(TableDef{}, plan.answerInfo, plan.memoryBudget / 4);
    for (qint64 i = 0; i < rows->rowCount(); ++i) {
      auto row = rows->row(i);
      if (!row) return row.status();
      asTyped(plan.columns, shapes, *row);
      if (Status added = typed->append(*row); !added) return added;
    }
    if (Status finished = typed->finish(); !finished) return finished;
    rows = std::move(typed);
  }
  rows->setDefinition(plan.answer);
  if (plan.keepDuplicates) return std::unique_ptr<ForeignTable>(std::move(rows));
  return uniqueRows(plan, std::move(rows), progress);
}

// The groups' rows as the answer: held when the groups were, else on file.
Result<std::unique_ptr<ForeignTable>> groupedAnswer(Plan& plan, Grouper& grouper,
                                                    const TaskProgress& progress) {
  if (!grouper.spilled()) {
    QList<QVariantList> rows;
    Status read = grouper.rows([&](const QVariantList& row) {
      rows << row;
      return Status::ok();
    });
    if (!read) return read;
    return heldAnswer(plan, std::move(rows));
  }
  auto rows = std::make_unique<SpilledRows>(TableDef{}, plan.answerInfo, plan.memoryBudget / 4);
  Status read = grouper.rows([&](const QVariantList& row) { return rows->append(row); });
  if (!read) return read;
  if (Status finished = rows->finish(); !finished) return finished;
  // A calc beside summaries has no value: the shapes of numbers.
  return spilledAnswer(plan, std::move(rows), QList<CalcShape>(plan.columns.size()), progress);
}

}  // namespace

Result<KeptTuples> keptTuples(Plan& plan, const TaskProgress& progress) {
  Layout layout(plan, plan, true);
  auto kept = keptRows(plan, layout, progress);
  if (!kept) return kept.status();
  return KeptTuples(std::move(layout), std::move(kept).value());
}

Result<std::unique_ptr<ForeignTable>> answerJoined(std::vector<Plan>& plans,
                                                   const TaskProgress& progress) {
  Plan& plan = plans.front();
  const QList<Column>& columns = plan.columns;
  Grouper grouper(columns, plan.memoryBudget / 2);
  if (plans.size() == 1 && plan.tables.size() == 1 && plan.summarised) {
    if (Status summed = summaryOfOneTable(plan, grouper, progress); !summed) return summed;
    return groupedAnswer(plan, grouper, progress);
  }
  const bool calcs = std::any_of(columns.begin(), columns.end(),
                                 [](const Column& c) { return c.kind == Column::Kind::Calc; });
  if (plans.size() == 1 && !plan.summarised) {
    Layout layout(plan, plan, false);
    auto kept = keptRows(plan, layout, progress);
    if (!kept) return kept.status();
    QList<CalcShape> shapes(columns.size());
    if (calcs) {
      for (qint64 i = 0; i < (*kept)->rowCount(); ++i) {
        auto flat = (*kept)->row(i);
        if (!flat) return flat.status();
        const QVariantList values = CombinationAnswer::valuesOf(columns, layout, *flat, true);
        for (int c = 0; c < columns.size(); ++c) shapes[c].see(values[c]);
      }
    }
    typeFields(plan, shapes);
    auto answer = std::unique_ptr<ForeignTable>(std::make_unique<CombinationAnswer>(
        plan, std::move(layout), std::move(kept).value(), shapes));
    if (plan.keepDuplicates) return answer;
    return uniqueRows(plan, std::move(answer), progress);
  }
  auto answer = std::make_unique<SpilledRows>(TableDef{}, plan.answerInfo, plan.memoryBudget / 4);
  QList<CalcShape> shapes(columns.size());
  for (Plan& question : plans) {
    const Layout layout(question, plan, false);
    auto kept = keptRows(question, layout, progress);
    if (!kept) return kept.status();
    for (qint64 i = 0; i < (*kept)->rowCount(); ++i) {
      auto flat = (*kept)->row(i);
      if (!flat) return flat.status();
      if (plan.summarised) {
        Status added =
            grouper.add([&](int table, int field) { return layout.value(*flat, table, field); });
        if (!added) return added;
        continue;
      }
      const QVariantList values = CombinationAnswer::valuesOf(columns, layout, *flat, calcs);
      for (int c = 0; c < columns.size(); ++c) shapes[c].see(values[c]);
      if (Status added = answer->append(values); !added) return added;
    }
  }
  if (plan.summarised) return groupedAnswer(plan, grouper, progress);
  if (Status finished = answer->finish(); !finished) return finished;
  if (!answer->spilled()) return heldAnswer(plan, answer->takeHeld());
  return spilledAnswer(plan, std::move(answer), shapes, progress);
}

}  // namespace host::query
