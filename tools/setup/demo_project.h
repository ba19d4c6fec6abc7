#pragma once

#include <QString>
#include <QStringList>

#include "paradox/status.h"

namespace setup {

// The demo project's name as the register and the catalogue hold it.
extern const char* const kDemoProject;

// Writes a small demo project into the folder "demo" of the working
// directory `workDir`, which holds the delivered tables: Paradox tables (one
// keyed, one with a memo and a graphic), a form, a report and a query.
// Registers it in PROJLIST.DB, catalogues its objects in OBJTBL.DB as the
// builder does and makes it current in PROINI.DB, all in one transaction.
// What is there already is kept: a second run changes nothing. `said`
// receives one line per thing done, or one saying that nothing was.
host::Status writeDemoProject(const QString& workDir, QStringList* said);

}  // namespace setup
