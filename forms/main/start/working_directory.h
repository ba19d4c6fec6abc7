#pragma once

#include <QString>

#include "paradox/status.h"

// Which directory brimlow works in, and preparing a new one.
namespace mainform {

// The working directory when none is asked for: the current directory when
// it holds PROINI.DB, else the user's own ($XDG_DATA_HOME/vardeck, or
// ~/.local/share/vardeck), made when missing.
host::Result<QString> defaultWorkingDirectory();

enum class Preparation { AlreadyThere, Prepared };

// Writes the delivered tables into `directory` when it holds none of the
// five project tables. A directory that holds any of them is left as it is,
// whole or not. On a failure the tables written so far are taken away again.
host::Result<Preparation> prepareWorkingDirectory(const QString& directory);

// The status line's text for a directory just prepared.
QString preparedMessage(const QString& directory);

}  // namespace mainform
