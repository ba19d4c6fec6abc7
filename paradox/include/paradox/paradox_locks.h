#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace host {

// The lock files Paradox applications share in a table's folder
// (PARADOX.LCK, PDOXUSRS.LCK, PDOXUSRS.NET) and beside a table (NAME.LCK),
// as far as they can be read without knowing their layout: which are there,
// the names they hold, and when they were last written.
struct ParadoxLocks {
  QStringList files;    // absolute paths
  QStringList holders;  // the readable names found in them
  QDateTime newest;
  bool present() const { return !files.isEmpty(); }
  // Older than `hours`: left behind by a program that is gone, most likely.
  bool staleAfter(int hours) const;
};

ParadoxLocks paradoxLocks(const QString& tablePath);

}  // namespace host
