#pragma once

#include <QList>
#include <memory>

#include "host/query/condition.h"
#include "host/tables/view/view_rows.h"
#include "paradox/foreign_table.h"

namespace host {

struct FieldCondition {
  int field = 0;
  query::Condition condition;
};

// The rows of `table` for which every condition holds, in table order.
Result<std::shared_ptr<const RowMap>> filterRows(ForeignTable& table,
                                                 const QList<FieldCondition>& conditions,
                                                 const TaskProgress& progress = {});

}  // namespace host
