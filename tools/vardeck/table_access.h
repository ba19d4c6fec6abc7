#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <memory>

#include "host/tables/foreign_table.h"

namespace cli {

// How the commands open a table: a code page for tables whose header names
// none (or names the wrong one), and a password read from a file or asked
// on the terminal, never taken from the command line, where other users of
// the machine see it.
class TableAccess {
 public:
  TableAccess(int codePage, QString passwordFile);

  // Opens the table at `path`; a protected table gets the password from the
  // file, else from the terminal (asked once, kept for the next table).
  host::Result<std::unique_ptr<host::ForeignTable>> open(const QString& path);

 private:
  host::Status readPassword(const QString& tableName);

  host::ForeignOpenOptions m_options;
  QString m_passwordFile;
  bool m_havePassword = false;
};

// The code page named on the command line ("1252", "cp866"); 0 for none or
// an unknown word, with `ok` false for the latter.
int parseCodePage(const QString& word, bool* ok);

// The tables of a folder: every .DB file in it, by name.
QStringList tablesInFolder(const QString& folder);

// The catalogued tables of the project `name`, registered in the working
// directory's PROJLIST.DB and OBJTBL.DB, as paths; NotFound when there is no
// such project.
host::Result<QStringList> tablesOfProject(const QString& name);

// Whether standard error is a terminal, where progress may be shown.
bool progressShown();

}  // namespace cli
