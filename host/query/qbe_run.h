#pragma once

#include <QString>
#include <memory>

#include "host/query/filter_rows.h"
#include "host/query/qbe_file.h"
#include "paradox/foreign_table.h"

namespace host::query {

// Runs `query` over the tables it names, found in `directory` (the query's
// own; case does not matter; ":WORK:" and ":PRIV:" stand for it too), and
// answers the answer table, read-only, its rows read on demand where the
// query allows (a one-table selection keeps only the numbers of the rows
// it selects). What runs:
//
//   Check, CheckPlus, CheckDescending, CheckGroup   the field goes to the
//       answer; Check and CheckDescending remove duplicates and sort by the
//       checked fields from left to right; CheckPlus keeps every row in
//       table order; CheckGroup groups as Check does.
//   conditions                       as query::Condition reads them
//   _name                            example elements: the same element in
//       two places joins the tables (or compares fields of one row);
//       `>_name` and the other operators compare with its value
//   calc EXPR [as NAME]             + - * / on numbers, example elements
//       and constants; + joins text
//   count sum average min max       summaries, grouped by the checked
//       fields; `all` counts every value, `unique` each value once (count
//       is unique unless `all`, the others all unless `unique`)
//   FIELDORDER:, SORT:              the answer's field order and sort
//
// Queries that change tables (insert, delete, changeto, set) are refused
// by name and nothing runs (Refused); any other word not supported is
// refused with its line (Unsupported); nothing is ever half-run.
Result<std::unique_ptr<ForeignTable>> runQbe(const QbeQuery& query, const QString& directory,
                                             const TaskProgress& progress = {},
                                             const ForeignOpenOptions& options = {});

// The same from a .QBE file, in its own directory.
Result<std::unique_ptr<ForeignTable>> runQbeFile(const QString& path,
                                                 const TaskProgress& progress = {},
                                                 const ForeignOpenOptions& options = {});

}  // namespace host::query
