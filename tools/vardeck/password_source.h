#pragma once

#include <QString>

#include "paradox/status.h"

namespace cli {

// A protected table's password as every command gets it: from the first line
// of a file, or asked on the terminal with the echo off when standard input
// is one; never from the command line, where other users of the machine see
// it. Once found it is kept for the next table.
class PasswordSource {
 public:
  explicit PasswordSource(QString passwordFile);

  // The password found so far; empty before a table needed one.
  const QString& password() const { return m_password; }
  // Whether another password can be got once password() was refused: not
  // when the file's was already tried.
  bool canFetch() const { return !m_fetched || m_file.isEmpty(); }
  // Reads the file or asks on the terminal for `tableName`. Refused, saying
  // how to give one, when there is no file and no terminal.
  host::Status fetch(const QString& tableName);

 private:
  QString m_file;
  QString m_password;
  bool m_fetched = false;
};

}  // namespace cli
