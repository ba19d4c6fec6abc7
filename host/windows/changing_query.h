#pragma once

#include <QString>

#include "host/query/qbe_settings.h"

namespace host {

// Runs the query at `path` that changes tables: works out what it would
// change, shows the counts and asks, and only then writes; says what was
// done, or why not.
void runChangingQuery(const QString& path, const query::QbeSettings& settings);

}  // namespace host
