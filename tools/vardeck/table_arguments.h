#pragma once

#include <QString>

#include "tools/vardeck/command.h"

namespace cli {

// TABLE [--password-file F] [-o OUT] [-r], as check and repair take them.
struct TableArguments {
  bool ok = false;
  int status = kSuccess;  // what to exit with when not ok (help asked: kSuccess)
  QString target;
  QString passwordFile;  // a protected table's password is its first line
  QString output;        // empty unless `allowOutput`
  bool recursive = false;  // -r: a folder's subfolders too; false unless `allowRecursive`
};

// Parses the subcommand's arguments; prints `usage` for --help (to out) or
// a mistake (to err, with the reason).
TableArguments parseTableArguments(const Invocation& call, const QString& usage,
                                   bool allowOutput = false, bool allowRecursive = false);

// Whether the file begins as a Paradox table rather than one of our own.
bool isParadoxFile(const QString& path);

}  // namespace cli
