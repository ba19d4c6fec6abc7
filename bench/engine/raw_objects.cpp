#include "bench/engine/raw_objects.h"

#include <sqlite3.h>

#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>

#include "data/project_tables.h"

ObjectRow objectRow(long n, int projects) {
  const QStringList& kinds = data::objectKinds();
  const long project = n % projects;
  const long kind = (n / projects) % kinds.size();
  const long item = n / (projects * kinds.size());
  // Spread the names so rows do not arrive in key order.
  const long scrambled = (item * 7919) % 100003;
  return {QStringLiteral("Project %1").arg(project, 4, 10, QLatin1Char('0')), kinds[int(kind)],
          QStringLiteral("F%1.DB").arg(scrambled, 6, 10, QLatin1Char('0'))};
}

namespace {

bool check(sqlite3* db, int rc, int expected, const char* doing) {
  if (rc == expected) return true;
  std::fprintf(stderr, "%s: %s\n", doing, sqlite3_errmsg(db));
  return false;
}

}  // namespace

bool rawInsertObjects(const QString& path, long count, int projects, const QByteArray& picture) {
  sqlite3* db = nullptr;
  if (!check(db, sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK, "open"))
    return false;
  sqlite3_stmt* stmt = nullptr;
  // The same page cache as the engine gives each table.
  bool ok =
      check(db, sqlite3_exec(db, "PRAGMA cache_size=-8192", nullptr, nullptr, nullptr), SQLITE_OK,
            "cache") &&
      check(db, sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK, "begin") &&
      check(db,
            sqlite3_prepare_v2(db, "INSERT INTO OBJTBL VALUES (?, ?, ?, ?, ?)", -1, &stmt, nullptr),
            SQLITE_OK, "prepare");
  for (long n = 0; ok && n < count; ++n) {
    const ObjectRow row = objectRow(n, projects);
    const QByteArray project = row.project.toUtf8(), kind = row.kind.toUtf8(),
                     name = row.name.toUtf8();
    sqlite3_bind_text(stmt, 1, project.constData(), int(project.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 2, kind.constData(), int(kind.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 3, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 4, "", 0, SQLITE_STATIC);
    sqlite3_bind_blob(stmt, 5, picture.constData(), int(picture.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    ok = rc == SQLITE_DONE || check(db, rc, SQLITE_CONSTRAINT_PRIMARYKEY & 0xff, "insert");
  }
  sqlite3_finalize(stmt);
  ok = ok && check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK, "commit");
  sqlite3_close(db);
  return ok;
}

RawRange::RawRange(const QString& path) {
  sqlite3_open(QFile::encodeName(path).constData(), &m_db);
  sqlite3_exec(m_db, "PRAGMA cache_size=-8192", nullptr, nullptr, nullptr);
  sqlite3_prepare_v2(m_db,
                     "SELECT rowid, Project, ObjType, ObjName, ObjDesc, ObjPic FROM OBJTBL "
                     "WHERE Project = ? AND ObjType >= ? AND ObjType <= ? "
                     "ORDER BY Project, ObjType, ObjName LIMIT ?",
                     -1, &m_stmt, nullptr);
}

RawRange::~RawRange() {
  sqlite3_finalize(m_stmt);
  sqlite3_close(m_db);
}

int RawRange::read(const QString& project, const QString& kind, int limit, QStringList* names) {
  const QByteArray p = project.toUtf8(), k = kind.toUtf8();
  sqlite3_bind_text(m_stmt, 1, p.constData(), int(p.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(m_stmt, 2, k.constData(), int(k.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(m_stmt, 3, k.constData(), int(k.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int(m_stmt, 4, limit);
  int rows = 0;
  while (sqlite3_step(m_stmt) == SQLITE_ROW) {
    // Read what a caller reads: the name and the picture.
    const QString name =
        QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, 3)));
    const QByteArray picture(static_cast<const char*>(sqlite3_column_blob(m_stmt, 5)),
                             sqlite3_column_bytes(m_stmt, 5));
    rows += !name.isEmpty() && !picture.isEmpty();
    if (names) names->append(name);
  }
  sqlite3_reset(m_stmt);
  return rows;
}

double medianSeconds(int runs, const std::function<void()>& work) {
  std::vector<double> seconds;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer timer;
    timer.start();
    work();
    seconds.push_back(double(timer.nsecsElapsed()) / 1e9);
  }
  std::sort(seconds.begin(), seconds.end());
  return seconds[seconds.size() / 2];
}
