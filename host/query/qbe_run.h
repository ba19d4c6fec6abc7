#pragma once

#include <QString>
#include <memory>

#include "host/query/filter_rows.h"
#include "host/query/qbe_file.h"
#include "host/query/qbe_settings.h"
#include "paradox/foreign_table.h"

namespace host::query {

// Runs `query` over the tables it names, found in `directory` (the query's
// own; case does not matter; ":WORK:", ":PRIV:" and other aliases as
// `settings` says), and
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
//       and constants; + joins text; named by its text with each element
//       replaced by the field it is bound in
//   ~NAME                           the value `settings` gives; a query
//       with a variable it does not give is refused by name
//   OPTIONS: NO AUXILIARY TABLES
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
                                             const ForeignOpenOptions& options = {},
                                             const QbeSettings& settings = {});

// The query a .QBE file holds; its messages name the file.
Result<QbeQuery> readQbeFile(const QString& path, int codePage = 0);

// The same from a .QBE file, in its own directory.
Result<std::unique_ptr<ForeignTable>> runQbeFile(const QString& path,
                                                 const TaskProgress& progress = {},
                                                 const ForeignOpenOptions& options = {},
                                                 const QbeSettings& settings = {});

// What a query with `find` under a table's name finds: the table's file and
// the first of its rows the query selects (from 0; -1 for none). Such a
// query answers nothing: a window shows the table from that row.
struct QbeFound {
  QString table;
  qint64 row = -1;
};
Result<QbeFound> findQbe(const QbeQuery& query, const QString& directory,
                         const TaskProgress& progress = {}, const ForeignOpenOptions& options = {},
                         const QbeSettings& settings = {});

// Whether `query` finds a row rather than answering.
bool findsRow(const QbeQuery& query);

// The names of the `~` variables `query` uses, in upper case, each once.
QStringList qbeVariables(const QbeQuery& query);

}  // namespace host::query
