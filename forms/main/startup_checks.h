#pragma once

#include <QString>

#include "paradox/status.h"

namespace mainform {

// The system's tables, each opened and checked once at start-up: one line
// per table that cannot be used, naming it and saying why; empty when every
// table is fit. A missing PROINI.DB has a box of its own, and FILES.DB is
// made by the next build, so neither missing is told here. `iniOpened` is
// how the start-up's own open of PROINI.DB went: a failure is told, not
// waited for again (a table another process holds keeps its lock a while).
QString unusableTables(const host::Status& iniOpened);

}  // namespace mainform
