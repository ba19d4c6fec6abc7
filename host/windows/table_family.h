#pragma once

#include <QString>
#include <QStringList>

#include "paradox/status.h"

namespace host {

// The files that make one table: the .DB and, for a Paradox table, the
// files beside it with its base name (.PX, .MB, .VAL, .Xnn/.Ynn indexes ...);
// a .DBF and its .DBT, .FPT or .CPG.
// Absolute paths; the table's own file first.
QStringList tableFamily(const QString& tablePath);

// Puts the table family written in `newDir` (the same file names) in place
// of the table at `tablePath`, moving every file of the old family into a new
// backup folder beside it. Either the new table is in place and the old one
// in the backup, or (on failure) everything is as it was. Answers the backup
// folder.
Result<QString> swapInTable(const QString& tablePath, const QString& newDir);

}  // namespace host
