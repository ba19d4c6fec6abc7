#pragma once

struct sqlite3;

namespace host {

// Waits, as SQLite's busy timeout does, while another process holds a table
// this connection needs; meanwhile the application shows its busy cursor
// (when the wait is on its user-interface thread), which goes back once the
// waiting call is over and events flow again.
void waitWhileBusy(sqlite3* db);

}  // namespace host
