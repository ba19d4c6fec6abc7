#pragma once

#include "host/query/qbe_file.h"
#include "host/query/qbe_plan.h"

namespace host::query {

// The answer's columns in the order FIELDORDER: names, then the rest as the
// query shows them; a name repeated gets a number. Each field the list
// names, by name or number, must be one of the answer's (Invalid, naming
// the line and the entry, if not).
Status orderColumns(const QbeQuery& query, Plan& plan);

// The answer's sort: SORT:'s fields first, then the checked fields from
// left to right, then what is calculated. Its entries are read as
// FIELDORDER:'s are, a number alone counting the answer's columns.
Status orderRows(const QbeQuery& query, Plan& plan);

}  // namespace host::query
