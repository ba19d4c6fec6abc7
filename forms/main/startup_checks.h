#pragma once

#include <QString>

namespace mainform {

// The system's tables, each opened and checked once at start-up: one line
// per table that cannot be used, naming it and saying why; empty when every
// table is fit. A missing PROINI.DB has a box of its own, and FILES.DB is
// made by the next build, so neither missing is told here.
QString unusableTables();

}  // namespace mainform
