#pragma once

#include <QString>
#include <QStringList>

#include "paradox/status.h"
#include "paradox/table_def.h"

namespace host {

// True when `name` matches the DOS wildcard `pattern`: "*" any run of
// characters, "?" one character, compared without regard to case; "*.*"
// matches every name, with or without a dot.
bool matchesFilePattern(const QString& pattern, const QString& name);
// True for the patterns that match every name ("*.*", "*").
bool matchesEveryName(const QString& pattern);

// Makes the table `tableName` (resolved as TableCursor names are; created in
// the working directory when absent) afresh with one row per file that
// matches `pattern` (a directory followed by a wildcard pattern, e.g.
// "/home/ann/stock/*.*"): `Name` holds the bare file name, beside its `Size`,
// `Date` and `Time`. Directories are not listed. The new table is written
// beside the old one and renamed into place, so a listing that fails leaves
// the old table whole. Within an open transaction the table, which a cursor
// must hold open, keeps its file and gets its rows replaced within the
// transaction instead, so no other process can list between this listing
// and the reading of it.
//
// A name whose bytes are no text in the file system's encoding cannot be
// held in a table and opened again: it is not listed, and goes, with its
// odd bytes written as \xHH, into `unreadable` when given.
Status enumFileList(const QString& pattern, const QString& tableName,
                    QStringList* unreadable = nullptr);

// Makes `tableName` ready for a listing within a transaction: an empty
// listing where there is no table (one that another process makes meanwhile
// is kept), a listing made afresh in place of a table that does not open as
// one; a listing that is there already is kept as it is.
Status prepareFileListing(const QString& tableName);

// The structure of the table enumFileList makes, named `tableName`: Name
// (Alpha 255), Size (Long, bytes), Date and Time (the file's last change);
// unkeyed, in the order the directory gives.
TableDef fileListDefinition(const QString& tableName);

}  // namespace host
