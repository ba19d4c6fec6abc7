#pragma once

#include <QString>
#include <QStringList>

#include "paradox/status.h"

// brimlow's command line: `brimlow [DIR | TABLE]`, with Qt's conventions for
// --help, --help-all and --version.
namespace mainform {

struct StartRequest {
  enum class Kind { Default, Directory, Table, Query };
  Kind kind = Kind::Default;
  QString path;  // absolute: the working directory, or the table or query asked for
};

// Whether the arguments ask for text only (help or version), which the
// program prints without a display, and whether that text lists Qt's own
// options (--help-all), which only a GUI application knows.
enum class TextOnly { No, Ours, WithQtOptions };
TextOnly asksForTextOnly(int argc, const char* const* argv);

// The refusal readCommandLine would give for the paths named, told before a
// display is opened so that it needs none; ok when they are sound, and when
// any argument is an option (Qt's own may take a value, which only
// QApplication tells apart): readCommandLine judges those.
host::Status refusalBeforeDisplay(const QStringList& arguments);

// Reads the arguments that QApplication left (Qt's own options taken out).
// Help and version are printed here and end the process with status 0; any
// other mistake answers a message for the standard error.
host::Result<StartRequest> readCommandLine(const QStringList& arguments);

}  // namespace mainform
