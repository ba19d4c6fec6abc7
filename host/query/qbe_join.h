#pragma once

#include <memory>

#include "host/query/qbe_join_stream.h"
#include "host/query/qbe_plan.h"

namespace host::query {

// The combinations of rows that meet the query (see joinedRows), every
// field of every table read: those that meet the compares with elements
// bound in another table and, grouped by the checked and groupby fields,
// whose values compare with the sets as `only`, `no`, `every` and
// `exactly` ask. For the queries that change or find rows.
Result<QList<Tuple>> keptTuples(Plan& plan, const TaskProgress& progress);

// Joins, calcs and summaries: each table's rows that meet its own
// conditions, joined by their example elements, grouped and summarised;
// the answer sorted and its duplicates dropped unless kept. Only the fields
// the query uses are read, and the combinations and the answer go on to
// temporary files past the plan's memory budget. The answers of `plans`,
// the questions of one query (see questionsOf), go together; the first
// says what the answer holds.
Result<std::unique_ptr<ForeignTable>> answerJoined(std::vector<Plan>& plans,
                                                   const TaskProgress& progress);

}  // namespace host::query
