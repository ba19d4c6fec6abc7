#pragma once

#include <QStringList>

namespace host {

// The tables of the working directory that hold the program's own state,
// which the host's windows refuse to restructure. The program names them
// once at start; until then none is protected.
void setProtectedTables(const QStringList& fileNames);
// True when `path` is one of them in the working directory (file names
// compared without regard to case).
bool isProtectedTable(const QString& path);

}  // namespace host
