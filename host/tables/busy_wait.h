#pragma once

struct sqlite3;

namespace host {

// Waits, as SQLite's busy timeout does, while another process holds a table
// this connection needs; meanwhile the application shows what the busy
// notice shows (when one is set).
void waitWhileBusy(sqlite3* db);

// How long a wait lasts before the call gives up with Busy: sql::kBusyTimeoutMs
// unless set shorter, as tests of a held table do to be done sooner.
void setBusyTimeout(int milliseconds);

// Called on the waiting thread as a wait begins. The windows' side sets the
// busy cursor here; a program without windows sets none.
using BusyNotice = void (*)();
void setBusyNotice(BusyNotice notice);

}  // namespace host
