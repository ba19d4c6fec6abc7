#pragma once

#include <QString>

#include "paradox/status.h"

namespace cli {

// A file of SQL as `vardeck sql -f` takes it: a saved Paradox SQL file may
// begin with a line naming its answer table ("ANSWER: NAME.DB"), which is
// set apart; the rest is statements.
struct SqlText {
  QString answerTable;  // without an alias; empty when the file names none
  QString answerPlace;  // as the line names it, alias and all
  QString statements;
  int firstLine = 1;  // the line of the file `statements` begins on
};
SqlText splitAnswerLine(const QString& file);

// `sql` with its table names as the attached tables are named: an alias
// before a name (:WORK:CUSTOMER, :DATA:"CUSTOMER.DB") is dropped, since
// every table of the folder is attached under its own name. A construct
// SQLite does not have, would read otherwise than Paradox's SQL does, or
// would run on tables of its own in place of the Paradox tables (CREATE
// TABLE, CREATE INDEX) is refused (Unsupported) by name with its line,
// counted from `firstLine`.
host::Result<QString> sqliteText(const QString& sql, int firstLine = 1);

}  // namespace cli
