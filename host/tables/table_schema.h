#pragma once

#include <QString>

#include "paradox/status.h"
#include "paradox/table_def.h"

struct sqlite3;

// The SQL schema of one of our table files, both ways.
namespace host::schema {

// The table inside a file: the file's base name ("PROINI.DB" holds "PROINI").
QString tableNameOf(const QString& fileName);

// CREATE TABLE for `def` as `qualifiedName`: columns named as the fields with
// the declared types of field_storage.h, a CHECK on every width, and the
// first `keyFields` fields as the primary key.
QString createSql(const TableDef& def, const QString& qualifiedName);

// Reads the structure of the table `table` in the attached schema `schema`
// (e.g. "main"). Damaged, naming `fileName`, when the file is no database,
// holds no such table, or has columns or a key that are not ours.
Result<TableDef> readDefinition(sqlite3* db, const QString& schema, const QString& table,
                                const QString& fileName);

// Whether the schema carries our application id.
Result<bool> isOurs(sqlite3* db, const QString& schema, const QString& fileName);

}  // namespace host::schema
