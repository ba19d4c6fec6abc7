#pragma once

#include <QString>
#include <optional>

struct sqlite3;

namespace host {

// What a table file is now, as far as a change to it shows: its size, its
// modification time, its inode and SQLite's own change counter (which every
// commit to it moves).
struct CheckStamp {
  qint64 size = 0;
  qint64 modifiedNs = 0;
  quint64 inode = 0;
  quint32 changeCounter = 0;
  bool operator==(const CheckStamp& other) const = default;
};

// The table at `path`, attached to `db` as `schema`, as it is now; nothing
// when it cannot be read. The counter is read through SQLite's own handle
// of the file: closing a handle of our own would drop the locks SQLite
// holds on it (POSIX locks belong to the process, not the handle).
std::optional<CheckStamp> stampOf(const QString& path, sqlite3* db, const QString& schema);

// Whether SQLite's quick check passed on the table at `path` when it was
// as it is now, by the stamp kept beside it when the check passed.
bool checkedAsItIs(const QString& path, const CheckStamp& now);

// Keeps `stamp` beside the table at `path` (in ".vardeck-NAME.checked"), for
// the next process to find it checked. A stamp that cannot be written is
// not kept: the table is checked again the next time, never trusted.
void keepCheckStamp(const QString& path, const CheckStamp& stamp);

}  // namespace host
