#pragma once

#include <sqlite3ext.h>

namespace vardeck_sql {

// The module "paradox": CREATE VIRTUAL TABLE t USING paradox('TABLE.DB' ...)
// makes a Paradox table an SQLite table, read in place.
int registerParadoxModule(sqlite3* db);

// The table-valued function paradox_tables('DIR'): the Paradox tables of a
// folder, one row each, with what their headers say.
int registerTablesFunction(sqlite3* db);

}  // namespace vardeck_sql
