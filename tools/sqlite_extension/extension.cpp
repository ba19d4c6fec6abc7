// The loadable extension's entry point. SQLite names it after the file
// (vardeck_sqlite.so: sqlite3_vardecksqlite_init), so `.load` needs no
// entry point spelled out.
#include <sqlite3ext.h>

#include "tools/sqlite_extension/paradox_module.h"

SQLITE_EXTENSION_INIT1

extern "C" __attribute__((visibility("default"))) int sqlite3_vardecksqlite_init(
    sqlite3* db, char** /*error*/, const sqlite3_api_routines* api) {
  SQLITE_EXTENSION_INIT2(api);
  if (const int rc = vardeck_sql::registerParadoxModule(db); rc != SQLITE_OK) return rc;
  return vardeck_sql::registerTablesFunction(db);
}
