#pragma once

#include <memory>

#include "host/query/qbe_plan.h"

namespace host::query {

// Joins, calcs and summaries: each table's rows that meet its own
// conditions, joined by their example elements, grouped and summarised,
// in memory; the answer sorted and its duplicates dropped unless kept.
Result<std::unique_ptr<ForeignTable>> answerJoined(Plan& plan, const TaskProgress& progress);

}  // namespace host::query
