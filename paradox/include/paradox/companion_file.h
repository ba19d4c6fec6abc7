#pragma once

#include <QString>

namespace host::paradox {

// The file beside `tablePath` that has the table's base name and the
// extension `extension` ("MB", "PX", ...), or an empty string when there is
// none. Only the names such a file can have are tried, never the folder's
// listing, so the cost does not grow with the folder: the base name as the
// table's, in upper case and in lower case, each with every mix of case of
// the extension.
QString companionFile(const QString& tablePath, const QString& extension);

}  // namespace host::paradox
