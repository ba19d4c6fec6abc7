#pragma once

#include <memory>

#include "host/query/qbe_join_stream.h"
#include "host/query/qbe_layout.h"
#include "host/query/qbe_plan.h"
#include "host/query/spilled_rows.h"

namespace host::query {

// Combinations read back one at a time from where they are held: in
// memory up to the plan's budget, then a temporary file.
class KeptTuples {
 public:
  KeptTuples(Layout layout, std::unique_ptr<SpilledRows> rows)
      : m_layout(std::move(layout)), m_rows(std::move(rows)) {}
  qint64 count() const { return m_rows->rowCount(); }
  Result<Tuple> at(qint64 index) {
    auto flat = m_rows->row(index);
    if (!flat) return flat.status();
    return m_layout.tuple(*flat);
  }

 private:
  Layout m_layout;
  std::unique_ptr<SpilledRows> m_rows;
};

// The combinations of rows that meet the query (see joinedRows), every
// field of every table read: those that meet the compares with elements
// bound in another table and, grouped by the checked and groupby fields,
// whose values compare with the sets as `only`, `no`, `every` and
// `exactly` ask. For the queries that change or find rows.
Result<KeptTuples> keptTuples(Plan& plan, const TaskProgress& progress);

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
