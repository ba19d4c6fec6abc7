#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "host/query/qbe_plan.h"
#include "host/query/spilled_rows.h"

namespace host::query {

// The summaries grouped by the checked fields, worked out as the rows come.
// Past its memory budget the groups so far go to a temporary file in the
// order of their keys and the map starts again; at the end the files are
// merged, the parts of one group summed up, so memory stays bounded
// whatever the number of groups.
class Grouper {
 public:
  Grouper(const QList<Column>& columns, qint64 memoryBudget)
      : m_columns(columns), m_budget(memoryBudget) {}

  // One combination of rows, a row of each table, by a field's value in it.
  Status add(const std::function<QVariant(int table, int field)>& valueOf);
  // Whether groups went to temporary files.
  bool spilled() const { return !m_runs.empty(); }
  // The answer's rows, a group each in the order of their keys.
  Status rows(const std::function<Status(const QVariantList&)>& take);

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
  Status spill();
  void mergeInto(Group& into, const Group& part) const;
  QVariantList answerRow(const Group& group) const;

  const QList<Column>& m_columns;
  qint64 m_budget;
  qint64 m_bytes = 0;
  std::map<QString, Group> m_groups;
  std::vector<std::unique_ptr<SpilledRows>> m_runs;
};

}  // namespace host::query
