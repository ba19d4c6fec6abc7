#pragma once

#include <QString>

#include "paradox/foreign_table.h"
#include "paradox/status.h"

namespace vardeck_sql {

// What `CREATE VIRTUAL TABLE t USING paradox('path/TABLE.DB' [, encoding=CP]
// [, password_file=F])` says: the table's path, a code page for a header
// that names none (or the wrong one), and a protected table's password,
// read from the first line of a file so that it never stands in the
// database's schema.
struct TableArguments {
  QString path;
  host::ForeignOpenOptions options;
};

// `arguments` as SQLite hands them to the module, after the module, database
// and table names. Invalid, saying which, for a missing path, a word that is
// not one of the above or a password file that cannot be read.
host::Result<TableArguments> parseTableArguments(int count, const char* const* arguments);

// An SQL string or identifier literal without its quotes ('it''s' is it's);
// a bare word as it stands.
QString unquoted(const QString& literal);

}  // namespace vardeck_sql
