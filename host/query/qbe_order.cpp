#include "host/query/qbe_order.h"

#include <QFileInfo>
#include <QStringView>
#include <algorithm>

namespace host::query {

namespace {

// `name` without the alias (":PRIV:") before it.
QString withoutAlias(QString name) {
  if (const qsizetype close = name.indexOf(QLatin1Char(':'), 1);
      name.startsWith(QLatin1Char(':')) && close > 1) {
    const QStringView word = QStringView(name).mid(1, close - 1);
    if (std::all_of(word.begin(), word.end(), [](QChar c) {
          return c.unicode() < 0x80 && (c.isLetterOrNumber() || c == QLatin1Char('_'));
        }))
      name.remove(0, close + 1);
  }
  return name;
}

// A table's name as FIELDORDER: and SORT: compare it: without its alias,
// with `.DB` where it has no extension, in upper case.
QString comparable(const QString& name) {
  QString bare = QFileInfo(withoutAlias(name.trimmed())).fileName();
  if (QFileInfo(bare).suffix().isEmpty()) bare += QStringLiteral(".DB");
  return bare.toUpper();
}

QString written(const QbeFieldRef& ref) {
  const QString field =
      ref.number ? QString::number(ref.number) : QStringLiteral("\"%1\"").arg(ref.field);
  return ref.table.isEmpty() ? field : ref.table + QStringLiteral("->") + field;
}

Status wrong(int line, const QString& list, const QbeFieldRef& ref, const QString& why) {
  return Status::error(Status::Code::Invalid, QStringLiteral("Line %1: %2 %3: %4")
                                                  .arg(line)
                                                  .arg(list, written(ref), why));
}

// The column of `columns` (the answer's, in their order so far) that `ref`
// names: by a table's field, by a column's name, or by the answer's column
// number.
Result<int> columnOf(const QbeFieldRef& ref, const QList<Column>& columns, const QbeQuery& query,
                     const Plan& plan, int line, const QString& list) {
  QList<int> images;
  if (!ref.table.isEmpty()) {
    for (int t = 0; t < query.tables.size(); ++t) {
      if (comparable(query.tables[t].table) == comparable(ref.table) ||
          comparable(plan.tables[size_t(t)].path) == comparable(ref.table))
        images << t;
    }
  }
  const bool answer = ref.table.isEmpty() || comparable(ref.table) == comparable(plan.answer.name);
  if (images.isEmpty() && !answer)
    return wrong(line, list, ref, QStringLiteral("names no table of the query"));
  if (images.isEmpty() && ref.number) {
    if (ref.number > columns.size())
      return wrong(line, list, ref,
                   QStringLiteral("the answer has %1 fields, so it has no field %2")
                       .arg(columns.size())
                       .arg(ref.number));
    return ref.number - 1;
  }
  QString name = ref.field;
  if (ref.number) {
    const TableDef& def = plan.tables[size_t(images.first())].table->definition();
    if (ref.number > def.fields.size())
      return wrong(line, list, ref,
                   QStringLiteral("%1 has %2 fields, so it has no field %3")
                       .arg(ref.table)
                       .arg(def.fields.size())
                       .arg(ref.number));
    name = def.fields[ref.number - 1].name;
  }
  // A table's field shown from one of its images, else a column (a
  // calculation, a summary) named so.
  for (int i = 0; i < columns.size(); ++i) {
    const Column& c = columns[i];
    if (c.kind != Column::Kind::Field || !images.contains(c.table)) continue;
    const TableDef& def = plan.tables[size_t(c.table)].table->definition();
    if (def.fields[c.field].name.compare(name, Qt::CaseInsensitive) == 0) return i;
  }
  for (int i = 0; i < columns.size(); ++i)
    if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
  return wrong(line, list, ref,
               ref.number ? QStringLiteral("%1 is not in the answer").arg(name)
                          : QStringLiteral("is not in the answer"));
}

}  // namespace

Status orderColumns(const QbeQuery& query, Plan& plan) {
  QList<Column>& columns = plan.columns;
  const QString answerName =
      withoutAlias(query.answer.isEmpty() ? QStringLiteral("ANSWER.DB") : query.answer);
  plan.answer.name = QFileInfo(answerName).fileName();
  for (const Column& c : columns) {
    plan.summarised = plan.summarised || c.kind == Column::Kind::Summary;
    plan.keepDuplicates =
        plan.keepDuplicates || (c.kind == Column::Kind::Field && c.check == Check::Plus);
  }
  if (!query.fieldOrder.isEmpty()) {
    QList<int> order;
    for (const QbeFieldRef& ref : query.fieldOrder) {
      auto column =
          columnOf(ref, columns, query, plan, query.fieldOrderLine, QStringLiteral("FIELDORDER:"));
      if (!column) return column.status();
      if (order.contains(*column))
        return wrong(query.fieldOrderLine, QStringLiteral("FIELDORDER:"), ref,
                     QStringLiteral("names a field the list has named already"));
      order << *column;
    }
    QList<Column> ordered;
    for (int i : order) ordered << columns[i];
    for (int i = 0; i < columns.size(); ++i)
      if (!order.contains(i)) ordered << columns[i];
    columns = ordered;
  }
  QStringList usedNames;
  for (Column& c : columns) {
    QString name = c.name;
    for (int n = 1; usedNames.contains(name, Qt::CaseInsensitive); ++n)
      name = c.name + QStringLiteral("_%1").arg(n);
    c.name = name;
    usedNames << name;
  }
  return Status::ok();
}

Status orderRows(const QbeQuery& query, Plan& plan) {
  const QList<Column>& columns = plan.columns;
  QList<SortKey>& sortKeys = plan.sortKeys;
  auto sorted = [&sortKeys](int i) {
    return std::any_of(sortKeys.begin(), sortKeys.end(),
                       [i](const SortKey& k) { return k.field == i; });
  };
  for (const QbeFieldRef& ref : query.sort) {
    auto column = columnOf(ref, columns, query, plan, query.sortLine, QStringLiteral("SORT:"));
    if (!column) return column.status();
    if (!sorted(*column)) sortKeys << SortKey{*column, columns[*column].check == Check::Descending};
  }
  for (bool checked : {true, false}) {
    for (int i = 0; i < columns.size(); ++i) {
      if ((columns[i].kind == Column::Kind::Field) != checked) continue;
      if (!sorted(i)) sortKeys << SortKey{i, columns[i].check == Check::Descending};
    }
  }
  return Status::ok();
}

}  // namespace host::query
