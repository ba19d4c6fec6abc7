#pragma once

#include <QString>

namespace host::paradox {

// Makes the file or folder at `path` durable, as far as the disk says.
bool syncPath(const QString& path, bool directory);

}  // namespace host::paradox
