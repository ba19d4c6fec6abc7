#pragma once

#include <QString>
#include <QStringList>

namespace host::dbase {

// What checking a dBASE or FoxPro table found. Unreadable when not even its
// header could be read: nothing else was then checked.
struct CheckReport {
  QString table;
  bool readable = false;
  QString unreadable;    // why, when not readable
  qint64 records = 0;    // whole records the file holds
  QStringList findings;  // the first ones, each naming where
  qint64 findingCount = 0;
  QStringList checked;  // the files examined

  bool sound() const { return readable && findingCount == 0; }
  // "PEOPLE.DBF: 20 records, 2 files checked: sound"
  QString summary() const;
};

// Examines the table without writing anything: its header against the
// file (records cut off, bytes it does not count), every record's deletion
// mark and fields against their types, and every memo reference against
// the memo file.
// `codePage` (when not 0) is the code page of its text.
CheckReport checkTable(const QString& path, int codePage = 0);

}  // namespace host::dbase
