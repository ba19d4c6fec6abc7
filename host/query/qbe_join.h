#pragma once

#include <memory>

#include "host/query/qbe_plan.h"

namespace host::query {

// One combination of rows, a row of each table, that meets the query: the
// rows, their numbers in their tables (-1 for an insert's image, which reads
// none) and the example elements they bind.
struct Tuple {
  QList<QVariantList> rows;
  QList<qint64> indices;
  Elements elements;
};

// Each table's rows that meet its own conditions, joined to the rows before
// by the example elements they share.
Result<QList<Tuple>> joinTables(Plan& plan, const TaskProgress& progress);

// The tuples that meet the compares with elements bound in another table.
QList<Tuple> meetingCompares(const Plan& plan, const QList<Tuple>& tuples);

// The tuples of the groups (by the checked and groupby fields) whose values
// compare with the sets as `only`, `no`, `every` and `exactly` ask.
Result<QList<Tuple>> meetingSets(Plan& plan, const QList<Tuple>& tuples,
                                 const TaskProgress& progress);

// Joins, calcs and summaries: each table's rows that meet its own
// conditions, joined by their example elements, grouped and summarised,
// in memory; the answer sorted and its duplicates dropped unless kept. The
// answers of `plans`, the questions of one query (see questionsOf), go
// together; the first says what the answer holds.
Result<std::unique_ptr<ForeignTable>> answerJoined(std::vector<Plan>& plans,
                                                   const TaskProgress& progress);

}  // namespace host::query
