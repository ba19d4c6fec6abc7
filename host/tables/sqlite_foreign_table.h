#pragma once

#include "paradox/foreign_table.h"

namespace host {

// True when the file starts as an SQLite database does.
bool looksLikeSqliteTable(const QString& path);

// True when the file is an SQLite database whose header carries another
// application's id than our tables': no table of this system, whatever it
// holds (opening it says so in those words).
bool carriesAnotherApplicationId(const QString& path);

// Opens one of our own table files read-only for the host's windows.
Result<std::unique_ptr<ForeignTable>> openSqliteForeignTable(const QString& path);

}  // namespace host
