#pragma once

struct sqlite3;

namespace host {

// Waits, as SQLite's busy timeout does, while another process holds a table
// this connection needs; meanwhile the application shows what the busy
// notice shows (when one is set).
void waitWhileBusy(sqlite3* db);

// Called on the waiting thread as a wait begins. The windows' side sets the
// busy cursor here; a program without windows sets none.
using BusyNotice = void (*)();
void setBusyNotice(BusyNotice notice);

}  // namespace host
