#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <memory>

#include "host/export/export_rows.h"
#include "paradox/foreign_table.h"
#include "tools/vardeck/password_source.h"

namespace cli {

// How the commands open a table: a code page for tables whose header names
// none (or names the wrong one), and a password as PasswordSource gets it.
class TableAccess {
 public:
  TableAccess(int codePage, QString passwordFile);

  // Opens the table at `path`; a protected table gets its password from the
  // file, else from the terminal (kept for the next table).
  host::Result<std::unique_ptr<host::ForeignTable>> open(const QString& path);
  // dBASE records marked deleted are read too, with a last field saying so.
  void setWithDeleted(bool withDeleted) { m_options.withDeleted = withDeleted; }

 private:
  host::ForeignOpenOptions m_options;
  PasswordSource m_passwords;
};

// The code page named on the command line ("1252", "cp866", "roman8", case
// blind); 0 for an unknown word, with `ok` false.
int parseCodePage(const QString& word, bool* ok);
// Why `word` is refused as a code page, with the accepted forms.
QString unknownCodePage(const QString& word);

// The tables of a folder: every .DB and .DBF file in it, by name; with
// `recursive` in its subfolders too (not hidden ones, and not through
// links), by path.
QStringList tablesInFolder(const QString& folder, bool recursive = false);

// The catalogued tables of the project `name`, registered in the working
// directory's PROJLIST.DB and OBJTBL.DB, as paths; NotFound when there is no
// such project.
host::Result<QStringList> tablesOfProject(const QString& name);

// Whether standard error is a terminal, where progress may be shown.
bool progressShown();

// Says on `err` how many values of the table `name` could not be read and
// were written as NULL, naming the first by field and record; answers
// whether there were any.
bool tellUnreadable(const QString& command, const QString& name,
                    const host::exporting::UnreadableValues& unreadable, QTextStream& err);

// Removes what runs that stopped left in `folder` (host/export/leftover_files.h)
// and says so on `err`, one line each, after `command` ("vardeck export").
void removeLeftovers(const QString& folder, const QString& command, QTextStream& err);

}  // namespace cli
