#pragma once

#include <QList>
#include <QVariantList>
#include <memory>

#include "host/query/qbe_layout.h"
#include "host/query/qbe_plan.h"
#include "host/query/spilled_rows.h"

namespace host::query {

// Each table's rows that meet its own conditions, joined to the rows before
// by the example elements they share: a hash join on the linking elements'
// values, the rows of the table joined on as the build side. When that side
// passes a share of `memoryBudget` it goes to temporary files partitioned by
// the elements' hash, the combinations so far beside it, each part joined
// on its own and the parts merged back, so the combinations keep the order
// an in-memory join gives (the tables' row order) and memory stays bounded.
Result<std::unique_ptr<SpilledRows>> joinedRows(Plan& plan, const Layout& layout,
                                                qint64 memoryBudget, const TaskProgress& progress);

}  // namespace host::query
