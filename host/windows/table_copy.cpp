#include "host/windows/table_copy.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>

#include "host/export/exact_text.h"
#include "host/windows/foreign_table_model.h"
#include "paradox/value_text.h"

namespace host {

QString selectionAsTsv(const ForeignTableModel& model, const QModelIndexList& selected) {
  if (selected.isEmpty()) return {};
  QList<int> rows;
  QList<int> columns;
  QSet<QPair<int, int>> cells;
  for (const QModelIndex& index : selected) {
    rows << index.row();
    columns << index.column();
    cells.insert({index.row(), index.column()});
  }
  auto unique = [](QList<int>& list) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
  };
  unique(rows);
  unique(columns);
  const auto& fields = model.table().definition().fields;
  static const QRegularExpression breaks(QStringLiteral("[\t\r\n]+"));
  QStringList lines;
  QStringList names;
  for (int column : columns) names << fields[column].name;
  lines << names.join(QLatin1Char('\t'));
  for (int row : rows) {
    QStringList texts;
    for (int column : columns) {
      if (!cells.contains({row, column})) {
        texts << QString();
        continue;
      }
      const QVariant value = model.data(model.index(row, column), ForeignTableModel::kValueRole);
      const FieldDef& field = fields[column];
      QString text = holdsBytes(field.type) ? cellText(field, value)
                                                       : exporting::exactText(field, value);
      texts << text.replace(breaks, QStringLiteral(" "));
    }
    lines << texts.join(QLatin1Char('\t'));
  }
  return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

}  // namespace host
