#pragma once

#include <QString>

#include "paradox/status.h"

namespace host {

// The shared connection's main database: an empty file of its own beside
// the tables, in the working directory, where SQLite also writes the
// super-journal of a transaction across tables. There it outlives a power
// loss, as a temporary directory emptied at boot would not, so every table
// can be rolled back whole. The file is locked while its process uses it:
// one left unlocked by a process that died is stale and is removed when the
// next one starts in that directory, and so is a super-journal it left that
// no table's journal names any more (one that is named, SQLite still needs
// to roll the tables back, and removes itself).
class CoordinatingFile {
 public:
  CoordinatingFile() = default;
  ~CoordinatingFile();
  CoordinatingFile(const CoordinatingFile&) = delete;
  CoordinatingFile& operator=(const CoordinatingFile&) = delete;

  // Makes the file in `directory`, or, where that cannot be written, in the
  // system's temporary directory.
  Status create(const QString& directory);
  // Removes the file; the database on it must be closed first.
  void remove();

  const QString& path() const { return m_path; }
  const QString& directory() const { return m_directory; }  // as asked for in create()

  // The stale files of dead processes in `directory`.
  static void removeStale(const QString& directory);

 private:
  QString m_path;
  QString m_directory;
  int m_lock = -1;
};

}  // namespace host
