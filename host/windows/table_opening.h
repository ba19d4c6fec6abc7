#pragma once

#include <QString>
#include <memory>

#include "paradox/foreign_table.h"

namespace host {

// Opens the table at `path` for one of the host's windows. A protected
// table asks for its password (host::messages().password) and opens only
// with the right one, which is then kept in `options` for a reopen. When the
// table cannot be opened the user has been told why (a stop box) and the
// answer is null; a password prompt the user cancels tells nothing more.
std::unique_ptr<ForeignTable> openTableForWindow(const QString& path, ForeignOpenOptions& options);

// Why the file at `path` cannot be a table, told before the reader is
// asked: missing, a folder, not readable. Empty text when none of these.
QString tableFileProblem(const QString& path);

}  // namespace host
