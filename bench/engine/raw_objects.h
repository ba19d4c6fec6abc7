#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// The baselines: the same work on OBJTBL.DB in plain SQLite, one connection,
// prepared statements, one transaction.

struct ObjectRow {
  QString project;
  QString kind;
  QString name;
};

// The n-th of a catalogue's rows: `projects` projects, five kinds each,
// names in no particular order.
ObjectRow objectRow(long n, int projects);

// Inserts `count` rows (objectRow(0..count-1)) with `picture` into the
// OBJTBL.DB at `path`; answers false with a message on stderr.
bool rawInsertObjects(const QString& path, long count, int projects, const QByteArray& picture);

// The rows of one project and kind, first `limit` in key order: answers how
// many, and gives their names to `names` when there is one.
class RawRange {
 public:
  explicit RawRange(const QString& path);
  ~RawRange();
  int read(const QString& project, const QString& kind, int limit, QStringList* names = nullptr);

 private:
  struct sqlite3* m_db = nullptr;
  struct sqlite3_stmt* m_stmt = nullptr;
};

// Median of `runs` timings of `work`, in seconds.
double medianSeconds(int runs, const std::function<void()>& work);
