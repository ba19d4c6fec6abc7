#include "host/query/qbe_run.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

#include "host/query/qbe_join.h"
#include "host/query/qbe_match.h"
#include "host/query/qbe_plan.h"
#include "host/query/qbe_scan.h"

namespace host::query {

namespace {

// A one-table answer: the selected rows' numbers, their checked fields read
// on demand.
class SelectedRows : public ForeignTable {
 public:
  SelectedRows(TableDef def, ForeignTableInfo info, std::unique_ptr<ForeignTable> table,
               std::shared_ptr<const RowMap> rows, QList<int> fields)
      : m_def(std::move(def)),
        m_info(std::move(info)),
        m_table(std::move(table)),
        m_rows(std::move(rows)),
        m_fields(std::move(fields)) {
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

// A selection of one table's fields: streams, keeping the selected rows'
// numbers, then a sort and the duplicates dropped.
Result<std::unique_ptr<ForeignTable>> answerOneTable(Plan& plan, const TaskProgress& progress) {
  const QList<Column>& columns = plan.columns;
  TableDef& answerDef = plan.answer;
  TableSpec& source = plan.tables.front();
  for (const Column& c : columns) {
    FieldDef field = c.def;
    field.name = c.name;
    answerDef.fields << field;
  }
  // A selection with no example elements is read in one pass over the
  // table's blocks, where the table is one the scan reads.
  QList<int> fieldsShown;
  for (const Column& c : columns) fieldsShown << c.field;
  QList<QList<FieldCondition>> alternatives;
  for (const RowSpec& row : source.rows)
    if (row.bindings.isEmpty() && row.compares.isEmpty()) alternatives << row.conditions;
  if (alternatives.size() == source.rows.size()) {
    if (auto scanned = scanSelection(source.table, answerDef, plan.answerInfo, fieldsShown,
                                     alternatives, !plan.keepDuplicates, plan.sortKeys, progress))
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
      if (rowMeets(row, *values, table.definition(), elements, plan.boundHere[0])) {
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
  if (!plan.keepDuplicates) {
    QList<SortKey> tableKeys;
    for (const SortKey& k : plan.sortKeys) tableKeys << SortKey{fields[k.field], k.descending};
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
  return std::unique_ptr<ForeignTable>(std::make_unique<SelectedRows>(
      answerDef, plan.answerInfo, std::move(source.table), rows, fields));
}

}  // namespace

Result<std::unique_ptr<ForeignTable>> runQbe(const QbeQuery& query, const QString& directory,
                                             const TaskProgress& progress,
                                             const ForeignOpenOptions& options,
                                             const QbeSettings& settings) {
  auto planned = planQuestions(query, directory, options, settings);
  if (!planned) return planned.status();
  std::vector<Plan>& plans = planned->plans;
  Plan* plan = &plans.front();
  if (plan->findIn >= 0)
    return Status::error(Status::Code::Refused,
                         QStringLiteral("The query finds a record rather than answering: open it "
                                        "in a window, where it shows the table from that record"));
  if (plan->changes)
    return Status::error(Status::Code::Refused,
                         QStringLiteral("Line %1: the query changes tables (%2); it has no answer "
                                        "to show, and nothing was written")
                             .arg(plan->changeLine)
                             .arg(plan->changeWord));
  const bool oneTable = plan->tables.size() == 1 &&
                        std::all_of(plan->columns.begin(), plan->columns.end(),
                                    [](const Column& c) { return c.kind == Column::Kind::Field; });
  if (oneTable) return answerOneTable(*plan, progress);
  return answerJoined(plans, progress);
}

Result<QbeQuery> readQbeFile(const QString& path, int codePage) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return Status::error(
        Status::Code::NotFound,
        QStringLiteral("Cannot read the query %1: %2").arg(path, file.errorString()));
  auto query = parseQbe(file.read(1 << 20), codePage);
  if (!query)
    return Status::error(query.status().code(), QFileInfo(path).fileName() + QStringLiteral(", ") +
                                                    query.status().message());
  return query;
}

Result<std::unique_ptr<ForeignTable>> runQbeFile(const QString& path, const TaskProgress& progress,
                                                 const ForeignOpenOptions& options,
                                                 const QbeSettings& settings) {
  auto query = readQbeFile(path, options.codePage);
  if (!query) return query.status();
  auto answer = runQbe(*query, QFileInfo(path).absolutePath(), progress, options, settings);
  if (!answer)
    return Status::error(answer.status().code(), QFileInfo(path).fileName() + QStringLiteral(", ") +
                                                     answer.status().message());
  return answer;
}

Result<QbeFound> findQbe(const QbeQuery& query, const QString& directory,
                         const TaskProgress& progress, const ForeignOpenOptions& options,
                         const QbeSettings& settings) {
  auto plan = planQuery(query, directory, options, settings);
  if (!plan) return plan.status();
  if (plan->findIn < 0)
    return Status::error(Status::Code::Invalid, QStringLiteral("The query finds nothing: it has no "
                                                               "row marked find"));
  if (plan->changes)
    return refused(plan->changeLine, QStringLiteral("a query that finds changes no table"));
  QbeFound found{plan->tables[size_t(plan->findIn)].path, -1};
  auto kept = keptTuples(*plan, progress);
  if (!kept) return kept.status();
  for (qint64 k = 0; k < kept->count(); ++k) {
    auto tuple = kept->at(k);
    if (!tuple) return tuple.status();
    const qint64 row = tuple->indices[plan->findIn];
    if (row >= 0 && (found.row < 0 || row < found.row)) found.row = row;
  }
  return found;
}

bool findsRow(const QbeQuery& query) {
  for (const QbeTableBlock& block : query.tables)
    for (const QStringList& row : block.rows)
      if (row.value(0).compare(QLatin1String("find"), Qt::CaseInsensitive) == 0) return true;
  return false;
}

QStringList qbeVariables(const QbeQuery& query) {
  static const QRegularExpression variable(QStringLiteral("~(\\w+)"));
  QStringList names;
  for (const QbeTableBlock& block : query.tables) {
    for (const QStringList& row : block.rows) {
      for (const QString& entry : row) {
        for (auto it = variable.globalMatch(entry); it.hasNext();) {
          const QString name = it.next().captured(1).toUpper();
          if (!names.contains(name)) names << name;
        }
      }
    }
  }
  return names;
}

}  // namespace host::query
