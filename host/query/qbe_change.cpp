#include "host/query/qbe_change.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "host/query/qbe_answer_file.h"
#include "host/query/qbe_join.h"
#include "host/query/qbe_match.h"
#include "host/query/qbe_plan.h"
#include "host/query/rows_table.h"
#include "paradox/post_together.h"
#include "paradox/validity_check.h"
#include "paradox/validity_file.h"

namespace host::query {

namespace {

using paradox::RowChange;

// A value worked out for `field` as the field holds it.
Result<QVariant> asField(const FieldDef& field, const QVariant& value) {
  if (isNullValue(value)) return QVariant();
  switch (field.type) {
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc: {
      bool ok = false;
      const double number = value.toDouble(&ok);
      if (!ok || std::floor(number) != number)
        return Status::error(
            Status::Code::Invalid,
            QStringLiteral("%1 holds whole numbers, not %2").arg(field.name, value.toString()));
      return QVariant(int(number));
    }
    case FieldType::Number:
    case FieldType::Money:
    case FieldType::Bcd: {
      bool ok = false;
      const double number = value.toDouble(&ok);
      if (!ok)
        return Status::error(
            Status::Code::Invalid,
            QStringLiteral("%1 holds numbers, not \"%2\"").arg(field.name, value.toString()));
      return QVariant(number);
    }
    case FieldType::Alpha:
    case FieldType::Memo:
    case FieldType::FormattedMemo:
      return QVariant(value.toString());
    default:
      return value;
  }
}

// The row `row` of `def` with each value `puts` names worked out.
Result<QVariantList> withValues(const TableDef& def, QVariantList row,
                                const QList<QPair<int, ExprPtr>>& puts, const Elements& elements) {
  for (const auto& [field, e] : puts) {
    auto value = asField(def.fields[field], evaluate(*e, elements));
    if (!value) return value.status();
    row[field] = *value;
  }
  return row;
}

// One table's changes as they are worked out, before the checks.
struct Pending {
  QString path;
  ForeignTable* table = nullptr;
  std::map<qint64, QVariantList> changes;  // row, new values
  QSet<qint64> deletes;
  std::map<qint64, QVariantList> read;  // the rows changed or deleted, as they were read
  QList<QVariantList> inserts;
};

Pending& pendingFor(std::map<QString, Pending>& all, const TableSpec& source) {
  const QString path = QFileInfo(source.path).absoluteFilePath();
  Pending& p = all[path];
  p.path = path;
  if (!p.table) p.table = source.table.get();
  return p;
}

Status lineError(const Status& s, const QString& table, int line) {
  return Status::error(s.code(),
                       QStringLiteral("Line %1: %2, %3").arg(line).arg(table, s.message()));
}

// A one-table query: each row of the query a change, tried on each row of
// the table in turn (the first that selects a row acts on it).
Status workOutOneTable(Plan& plan, const QbeQuery& query, std::map<QString, Pending>& all,
                       const TaskProgress& progress) {
  TableSpec& source = plan.tables.front();
  Pending& pending = pendingFor(all, source);
  const TableDef& def = source.table->definition();
  const QbeTableBlock& block = query.tables.first();
  bool reads = false;
  for (int r = 0; r < source.rows.size(); ++r) {
    const RowSpec& row = source.rows[r];
    if (row.action == RowSpec::Action::Insert) {
      QVariantList blank;
      for (int f = 0; f < def.fields.size(); ++f) blank << QVariant();
      auto values = withValues(def, blank, row.inserted, {});
      if (!values) return lineError(values.status(), block.table, block.rowLines[r]);
      pending.inserts << *values;
    } else {
      reads = true;
    }
  }
  if (!reads) return Status::ok();
  ForeignTable& table = *source.table;
  const qint64 total = table.rowCount();
  for (qint64 i = 0; i < total; ++i) {
    if (progress && i % kProgressEvery == 0 && !progress(i, total))
      return Status::error(Status::Code::Cancelled, QStringLiteral("The query was cancelled"));
    auto values = table.row(i);
    if (!values) return values.status();
    for (int r = 0; r < source.rows.size(); ++r) {
      const RowSpec& row = source.rows[r];
      if (row.action == RowSpec::Action::Insert) continue;
      Elements elements;
      if (!rowMeets(row, *values, def, elements, plan.boundHere[0])) continue;
      if (row.action == RowSpec::Action::Delete) {
        pending.deletes.insert(i);
        pending.read[i] = *values;
      } else if (!row.changeTo.isEmpty()) {
        auto changed = withValues(def, *values, row.changeTo, elements);
        if (!changed) return lineError(changed.status(), block.table, block.rowLines[r]);
        pending.changes[i] = *changed;
        pending.read[i] = *values;
      }
      break;
    }
  }
  return Status::ok();
}

// Several images joined by example elements: each changing image acts on
// its rows in the combinations that meet the query.
Status workOutJoined(Plan& plan, const QbeQuery& query, std::map<QString, Pending>& all,
                     const TaskProgress& progress) {
  auto kept = keptTuples(plan, progress);
  if (!kept) return kept.status();
  for (int t = 0; t < int(plan.tables.size()); ++t) {
    TableSpec& source = plan.tables[size_t(t)];
    const RowSpec& row = source.rows.first();
    if (!row.changes()) continue;
    Pending& pending = pendingFor(all, source);
    const TableDef& def = source.table->definition();
    QSet<QString> inserted;
    for (qint64 k = 0; k < kept->count(); ++k) {
      auto read = kept->at(k);
      if (!read) return read.status();
      const Tuple& tuple = *read;
      const qint64 index = tuple.indices[t];
      if (index < 0 && row.action != RowSpec::Action::Insert) continue;  // left blank
      if (row.action == RowSpec::Action::Delete) {
        pending.deletes.insert(index);
      } else if (row.action == RowSpec::Action::Insert) {
        QVariantList blank;
        for (int f = 0; f < def.fields.size(); ++f) blank << QVariant();
        auto values = withValues(def, blank, row.inserted, tuple.elements);
        if (!values) return lineError(values.status(), query.tables[t].table, query.tables[t].line);
        // An answer is a set: a row the combinations give twice is one row.
        if (!inserted.contains(keyText(*values))) {
          inserted.insert(keyText(*values));
          pending.inserts << *values;
        }
      } else if (!pending.changes.count(index)) {
        auto changed = withValues(def, tuple.rows[t], row.changeTo, tuple.elements);
        if (!changed)
          return lineError(changed.status(), query.tables[t].table, query.tables[t].line);
        pending.changes[index] = *changed;
      }
    }
  }
  return Status::ok();
}

QString keyOf(const TableDef& def, const QVariantList& row) {
  return keyText(row.mid(0, def.keyFields));
}

// The checks each new or changed row passes, and the key each holds: a row
// whose key another row holds goes to the key violations, not the table.
// The rows the query leaves alone are read only when a key could clash with
// theirs: when a row is inserted or a changed row takes another key.
Result<paradox::TableChanges> checked(Pending& pending, QbeTableChange& change,
                                      const ForeignOpenOptions& options,
                                      const TaskProgress& progress) {
  ForeignTable& table = *pending.table;
  const TableDef& def = table.definition();
  change.path = pending.path;
  change.def = def;
  paradox::TableChanges posts{pending.path, options, {}};
  const QString name = QFileInfo(pending.path).fileName();
  // A table without a .VAL takes its rows as they are; the checks of one
  // are read once for every row.
  const bool validated = !paradox::validityFilePath(pending.path).isEmpty();
  paradox::KeptValidityChecks validity(pending.path);
  paradox::LookupTables lookups(QFileInfo(pending.path).absolutePath());
  auto valid = [&](const QVariantList& values, const QVariantList& before) {
    return validated ? validity.check(options, values, before, lookups)
                     : Result<QVariantList>(values);
  };
  const bool keyed = def.keyFields > 0;
  bool keysMatter = keyed && !pending.inserts.isEmpty();
  QList<qint64> touched(pending.deletes.begin(), pending.deletes.end());
  for (const auto& [i, values] : pending.changes)
    if (!pending.deletes.contains(i)) touched << i;
  std::sort(touched.begin(), touched.end());
  std::map<qint64, QVariantList> was;  // each changed row as it is
  for (qint64 n = 0; n < touched.size(); ++n) {
    if (progress && n % kProgressEvery == 0 && !progress(n, touched.size()))
      return Status::error(Status::Code::Cancelled, QStringLiteral("The query was cancelled"));
    const qint64 i = touched[n];
    // As the query read it, else read again.
    const auto kept = pending.read.find(i);
    auto row = kept != pending.read.end() ? Result<QVariantList>(kept->second) : table.row(i);
    if (!row) return row.status();
    if (pending.deletes.contains(i)) {
      change.deleted << *row;
      posts.changes << RowChange{RowChange::Kind::Delete, i, {}, *row};
      continue;
    }
    QVariantList& values = pending.changes[i];
    if (values == *row) continue;  // changed to what it holds
    auto checkedValues = valid(values, *row);
    if (!checkedValues)
      return Status::error(checkedValues.status().code(),
                           QStringLiteral("%1, row %2: %3")
                               .arg(name)
                               .arg(i + 1)
                               .arg(checkedValues.status().message()));
    values = *checkedValues;
    keysMatter = keysMatter || (keyed && keyOf(def, values) != keyOf(def, *row));
    was[i] = *row;
  }
  // The keys the rows that keep theirs hold.
  QSet<QString> keys;
  const qint64 total = table.rowCount();
  for (qint64 i = 0; keysMatter && i < total; ++i) {
    if (progress && i % kProgressEvery == 0 && !progress(i, total))
      return Status::error(Status::Code::Cancelled, QStringLiteral("The query was cancelled"));
    if (pending.deletes.contains(i) || was.count(i)) continue;
    auto row = table.row(i);
    if (!row) return row.status();
    keys.insert(keyOf(def, *row));
  }
  // Changed rows take their keys after every key that stays is known.
  for (const auto& [i, row] : was) {
    const QVariantList& values = pending.changes[i];
    if (keysMatter && keys.contains(keyOf(def, values))) {
      change.keyViolations << values;
      keys.insert(keyOf(def, row));  // the row keeps its key
      continue;
    }
    if (keysMatter) keys.insert(keyOf(def, values));
    change.changedFrom << row;
    change.changedTo << values;
    posts.changes << RowChange{RowChange::Kind::Update, i, values, row};
  }
  for (QVariantList values : pending.inserts) {
    auto checkedValues = valid(values, {});
    if (!checkedValues)
      return Status::error(
          checkedValues.status().code(),
          QStringLiteral("%1, a new row: %2").arg(name, checkedValues.status().message()));
    values = *checkedValues;
    if (keyed && keys.contains(keyOf(def, values))) {
      change.keyViolations << values;
      continue;
    }
    if (keyed) keys.insert(keyOf(def, values));
    change.inserted << values;
    posts.changes << RowChange{RowChange::Kind::Insert, -1, values, {}};
  }
  return posts;
}

// The records of one kind, from every table changed, each table's in an
// auxiliary table of its own: DELETED.DB, then DELETED2.DB for a second.
Status writeAuxiliary(const QList<QbeTableChange>& tables, const QString& folder,
                      const QStringList& inputs, QStringList& written) {
  static const struct {
    const char* name;
    QList<QVariantList> QbeTableChange::*rows;
  } kKinds[] = {{"DELETED", &QbeTableChange::deleted},
                {"CHANGED", &QbeTableChange::changedFrom},
                {"INSERTED", &QbeTableChange::inserted},
                {"KEYVIOL", &QbeTableChange::keyViolations}};
  for (const auto& kind : kKinds) {
    int n = 0;
    for (const QbeTableChange& table : tables) {
      const QList<QVariantList>& rows = table.*kind.rows;
      if (rows.isEmpty()) continue;
      ++n;
      const QString base =
          QString::fromLatin1(kind.name) + (n > 1 ? QString::number(n) : QString());
      QString path = fileIn(folder, base);
      if (path.isEmpty()) path = QDir(folder).filePath(base + QStringLiteral(".DB"));
      TableDef def = table.def;
      def.keyFields = 0;
      auto source = ForeignTable::open(table.path);
      ForeignTableInfo info;
      if (source) info = (*source)->info();
      info.codePage = info.textCodePage ? info.textCodePage : info.codePage;
      RowsTable records(def, info, rows);
      if (Status s = writeAnswerTable(records, path, inputs); !s) return s;
      written << path;
    }
  }
  return Status::ok();
}

}  // namespace

QStringList changeCounts(const QbeChanges& changes) {
  QStringList lines;
  for (const QbeTableChange& t : changes.tables)
    lines << QStringLiteral("%1: %2 inserted, %3 deleted, %4 changed, %5 key violations")
                 .arg(QFileInfo(t.path).fileName())
                 .arg(t.inserted.size())
                 .arg(t.deleted.size())
                 .arg(t.changedTo.size())
                 .arg(t.keyViolations.size());
  return lines;
}

bool changesTables(const QbeQuery& query) {
  static const QRegularExpression changeto(QStringLiteral("(^|[\\s,])changeto(\\s|$)"),
                                           QRegularExpression::CaseInsensitiveOption);
  for (const QbeTableBlock& block : query.tables) {
    for (const QStringList& row : block.rows) {
      const QString own = row.value(0).toLower();
      if (own == QLatin1String("insert") || own == QLatin1String("delete")) return true;
      for (int f = 1; f < row.size(); ++f)
        if (row[f].contains(QLatin1String("changeto"), Qt::CaseInsensitive) &&
            changeto.match(row[f]).hasMatch())
          return true;
    }
  }
  return false;
}

Result<QbeChanges> runChangingQbe(const QbeQuery& query, const QString& directory, bool dryRun,
                                  const TaskProgress& progress, const ForeignOpenOptions& options,
                                  const QbeSettings& settings) {
  auto planned = planQuestions(query, directory, options, settings);
  if (!planned) return planned.status();
  std::vector<Plan>& plans = planned->plans;
  const QList<QbeQuery>* questions = &planned->questions;
  Plan* plan = &plans.front();
  if (!plan->changes)
    return Status::error(Status::Code::Invalid,
                         QStringLiteral("The query changes no table: it has an answer to show"));
  std::map<QString, Pending> pending;
  for (size_t k = 0; k < plans.size(); ++k) {
    if (Status s = plans[k].tables.size() == 1
                       ? workOutOneTable(plans[k], (*questions)[k], pending, progress)
                       : workOutJoined(plans[k], (*questions)[k], pending, progress);
        !s)
      return s;
  }
  QbeChanges changes;
  QList<paradox::TableChanges> posts;
  for (auto& [path, p] : pending) {
    QbeTableChange change;
    auto table = checked(p, change, options, progress);
    if (!table) return table.status();
    changes.tables << change;
    if (!table->changes.isEmpty()) posts << *table;
  }
  if (dryRun) return changes;
  // The tables read are closed before they change.
  const bool auxiliaryTables = plan->auxiliaryTables;
  plans.clear();
  std::optional<QbePlace> priv;
  if (auxiliaryTables) {
    // Where the records it changes will be kept is known good before a
    // table changes, so that a change is never made with no way to see it.
    auto place = placeOf(QStringLiteral(":PRIV:"), directory, settings);
    if (!place) return place.status();
    const QFileInfo folder(place->folder);
    if (!folder.isDir() || !folder.isWritable())
      return Status::error(Status::Code::IoError,
                           QStringLiteral("Nothing is changed: the auxiliary tables go to %1, "
                                          "which is not a folder that can be written")
                               .arg(QDir::toNativeSeparators(place->folder)));
    priv = *place;
  }
  if (Status s = paradox::postTogether(posts); !s) return s;
  if (priv) {
    if (Status s =
            writeAuxiliary(changes.tables, priv->folder, inputPathsOf(query, directory, settings),
                           changes.auxiliaryTables);
        !s)
      return Status::error(s.code(), QStringLiteral("The changes are made, but the auxiliary "
                                                    "tables are not all written: %1")
                                         .arg(s.message()));
  }
  return changes;
}

}  // namespace host::query
