#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <ctime>

namespace vardeck_sql {

// What the files of one table (the .DB, its primary index, its .MB and the
// journals a post keeps beside it) looked like at one moment: a table
// opened then may serve later statements for as long as they look the same.
// A file modified within the last moments may be written again with the
// same time of modification, the file system's clock being coarse: such
// files are not settled, and a table opened from them serves one statement
// only. One modified earlier is given a new time by any write, or, when a
// program puts the old time back, a new time of change to its inode.
class FileStamps {
 public:
  // The files of the table at `tablePath` that a statement's reading
  // depends on, found once: their names do not change while it is attached.
  static QStringList filesOf(const QString& tablePath);
  static FileStamps of(const QStringList& files);

  bool settled() const { return m_settled; }
  bool operator==(const FileStamps& other) const = default;

 private:
  struct Stamp {
    bool present = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modified = 0;  // nanoseconds
    long long changed = 0;
    bool operator==(const Stamp& other) const = default;
  };
  QList<Stamp> m_stamps;
  bool m_settled = true;
};

}  // namespace vardeck_sql
