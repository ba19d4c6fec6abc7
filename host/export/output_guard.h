#pragma once

#include <QString>
#include <QStringList>

#include "paradox/status.h"

namespace host {

// The application id of an SQLite file an export made ("VDKX"), which a
// later export may replace without being told to.
constexpr int kExportApplicationId = 0x56444b58;

// What an output must not harm: the files it is made from, and files of
// value nobody asked to replace.
struct OutputRules {
  // The tables (or other files) the output is made from. None of them, and
  // no file of their tables' families (.DB .PX .MB .VAL .Xnn .Ynn .XGn
  // .YGn, in any case), is ever written over, through links either.
  QStringList inputs;
  // Whether an existing Paradox table or an SQLite file no export made may
  // be replaced (the user said so: --force, or a save dialog's question).
  bool replace = false;
};

// Refuses (Invalid, saying why and how to go on) to write `destination`
// when that would write over one of the rules' inputs or a file of its
// table, or over a table or database the rules do not allow replacing.
// Files are compared by device and inode, so a symbolic or hard link to an
// input is refused as the input is; a name that is not there yet is refused
// when it is a companion name of an input's table in the input's folder,
// where the table would take it for its own.
Status checkOutput(const QString& destination, const OutputRules& rules);

}  // namespace host
