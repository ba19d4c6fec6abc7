#include "host/tables/sqlite_foreign_table.h"

#include <sqlite3.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <utility>

#include "host/tables/busy_wait.h"
#include "host/tables/long_query.h"
#include "host/tables/shared_connection.h"
#include "host/tables/sqlite_statement.h"
#include "host/tables/table_schema.h"
#include "paradox/field_storage.h"

namespace host {

namespace {

constexpr char kSqliteMagic[] = "SQLite format 3";
// Rows read in one query: a window or a restructure reads rows in order.
constexpr int kPageRows = 256;
// No query on a file of someone else's may run longer than this, unless a
// watch lets the user decide.
constexpr qint64 kQueryBudgetMs = 5000;
constexpr int kProgressSteps = 10000;

Status notOurs(const QString& name, const QString& reason) {
  return Status::error(
      Status::Code::Damaged,
      QStringLiteral("%1 is an SQLite database but no table of this system: %2").arg(name, reason));
}

// Only a file of our own table format opens: our application id, and one
// table of the file's base name with no view or trigger beside it, whose
// reading could run any query at all.
Status checkOwnFormat(sqlite3* db, const QString& name) {
  auto ours = schema::isOurs(db, QStringLiteral("main"), name);
  if (!ours) return ours.status();
  if (!*ours) return notOurs(name, QStringLiteral("it carries another application's id"));
  auto objects = sql::Statement::prepare(
      db, QStringLiteral("SELECT type, name FROM main.sqlite_master WHERE type IN "
                         "('view', 'trigger') OR (type = 'table' AND name NOT LIKE 'sqlite%')"));
  if (!objects) return Status::error(Status::Code::Damaged, objects.status().message());
  sql::ResetGuard guard(*objects);
  QStringList found;
  int rc;
  while ((rc = objects->step()) == SQLITE_ROW) {
    found << objects->column(0).toString() + QLatin1Char(' ') + objects->column(1).toString();
  }
  if (rc != SQLITE_DONE) return sql::failure(db, QStringLiteral("Cannot read %1").arg(name), rc);
  const QString wanted = QStringLiteral("table ") + schema::tableNameOf(name);
  if (found.size() != 1 || found[0].compare(wanted, Qt::CaseInsensitive) != 0) {
    return notOurs(name, QStringLiteral("it holds %1").arg(found.join(QStringLiteral(", "))));
  }
  return Status::ok();
}

class SqliteForeignTable final : public ForeignTable {
 public:
  ~SqliteForeignTable() override {
    m_at = sql::Statement();
    m_after = sql::Statement();
    if (m_db) sqlite3_close(m_db);
  }

  static Result<std::unique_ptr<ForeignTable>> open(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    if (!QFileInfo(path).isFile()) {
      return Status::error(Status::Code::NotFound,
                           QStringLiteral("The table %1 does not exist").arg(name));
    }
    auto table = std::unique_ptr<SqliteForeignTable>(new SqliteForeignTable);
    // Read-only; every read is reset at once, so a look never holds a writer off for long.
    const QString uri = sql::fileUri(QFileInfo(path).absoluteFilePath(), QStringLiteral("ro"));
    const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(uri.toUtf8().constData(), &table->m_db, flags, nullptr);
    if (rc != SQLITE_OK)
      return sql::failure(table->m_db, QStringLiteral("Cannot open %1").arg(name), rc);
    waitWhileBusy(table->m_db);
    sqlite3_progress_handler(table->m_db, kProgressSteps, &SqliteForeignTable::overBudget,
                             table.get());
    {
      Run run(*table);
      if (Status own = checkOwnFormat(table->m_db, name); !own) return own;
      auto def = schema::readDefinition(table->m_db, QStringLiteral("main"),
                                        schema::tableNameOf(name), name);
      if (!def) return def.status();
      table->m_def = *def;
    }
    table->m_info.format = QStringLiteral("SQLite");
    const Status ready = table->prepare();
    if (!ready) return ready;
    return std::unique_ptr<ForeignTable>(std::move(table));
  }

  const TableDef& definition() const override { return m_def; }
  const ForeignTableInfo& info() const override { return m_info; }
  qint64 rowCount() const override { return m_info.rows; }

  Result<QVariantList> row(qint64 index) override {
    if (index < 0 || index >= m_info.rows) {
      return Status::error(Status::Code::NotFound,
                           QStringLiteral("%1 has no row %2").arg(m_def.name).arg(index + 1));
    }
    if (index < m_pageFirst || index >= m_pageFirst + m_page.size()) {
      // Asked again while a watch waits on the query under way.
      if (m_running)
        return Status::error(Status::Code::Pending,
                             QStringLiteral("%1 is still being read").arg(m_def.name));
      const Status read = readPage(index);
      if (!read) return read;
    }
    return m_page[index - m_pageFirst];
  }

 private:
  SqliteForeignTable() = default;

  bool keyed() const { return m_def.keyFields > 0; }

  // SQLite's progress callback: a query past its budget, or one the user
  // stops, is interrupted.
  static int overBudget(void* self) {
    auto* table = static_cast<SqliteForeignTable*>(self);
    const qint64 elapsed = table->m_clock.elapsed();
    LongQueryWatch* watch = longQueryWatch();
    if (!watch) return elapsed > kQueryBudgetMs ? 1 : 0;
    table->m_watched = watch;
    table->m_cancelled = !watch->carryOn(elapsed);
    return table->m_cancelled ? 1 : 0;
  }

  // One query under way, from its start to its watch's end.
  class Run {
   public:
    explicit Run(SqliteForeignTable& table) : m_table(table) {
      m_table.m_running = true;
      m_table.m_cancelled = false;
      m_table.m_clock.restart();
    }
    ~Run() {
      m_table.m_running = false;
      if (m_table.m_watched) std::exchange(m_table.m_watched, nullptr)->ended();
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

   private:
    SqliteForeignTable& m_table;
  };

  QString interrupted() const {
    return m_cancelled ? QStringLiteral("reading was cancelled") : tooLong();
  }

  // Reads the page that starts at row `index`. The page after the last one
  // read seeks from that page's last key; any other counts from the top.
  Status readPage(qint64 index) {
    const bool seekable = std::none_of(m_lastKey.begin(), m_lastKey.end(),
                                       [](const QVariant& v) { return v.isNull(); });
    const bool onward = !m_page.isEmpty() && index == m_pageFirst + m_page.size() && seekable;
    sql::Statement& s = onward ? m_after : m_at;
    m_page.clear();
    Run run(*this);
    sql::ResetGuard guard(s);
    const Status bound = s.bindAll(onward ? m_lastKey : QVariantList{index});
    if (!bound) return bound;
    m_lastKey.clear();
    int rc;
    while ((rc = s.step()) == SQLITE_ROW) {
      QVariantList values;
      values.reserve(m_def.fields.size());
      for (int i = 0; i < m_def.fields.size(); ++i) {
        values << storage::fromStored(m_def.fields[i], s.column(i));
      }
      m_page << values;
      m_lastKey.clear();
      if (!keyed()) m_lastKey << s.column(int(m_def.fields.size()));
      for (int i = 0; i < m_def.keyFields; ++i) m_lastKey << s.column(i);
    }
    if (rc != SQLITE_DONE || m_page.isEmpty()) {
      m_page.clear();
      const QString context =
          QStringLiteral("Cannot read row %1 of %2").arg(index + 1).arg(m_def.name);
      if (rc == SQLITE_DONE) {
        return Status::error(Status::Code::Damaged,
                             context + QStringLiteral(": the table is shorter than it was"));
      }
      if (rc == SQLITE_INTERRUPT) {
        return Status::error(m_cancelled ? Status::Code::Cancelled : Status::Code::Busy,
                             context + QStringLiteral(": ") + interrupted());
      }
      // A locked file is said so; any other refusal is the file's.
      Status failed = sql::failure(m_db, context, rc);
      if (failed.code() == Status::Code::Invalid)
        failed = Status::error(Status::Code::Damaged, failed.message());
      return failed;
    }
    m_pageFirst = index;
    return Status::ok();
  }

  static QString tooLong() {
    return QStringLiteral("reading took longer than %1 seconds").arg(kQueryBudgetMs / 1000);
  }

  Status prepare() {
    const QString table = sql::quoteName(schema::tableNameOf(m_def.name));
    auto count =
        sql::Statement::prepare(m_db, QStringLiteral("SELECT count(*) FROM %1").arg(table));
    if (!count) return Status::error(Status::Code::Damaged, count.status().message());
    {
      Run run(*this);
      sql::ResetGuard guard(*count);
      const int rc = count->step();
      if (rc == SQLITE_INTERRUPT) {
        return Status::error(
            m_cancelled ? Status::Code::Cancelled : Status::Code::Busy,
            QStringLiteral("Cannot count the rows of %1: %2").arg(m_def.name, interrupted()));
      }
      if (rc != SQLITE_ROW)
        return sql::failure(m_db, QStringLiteral("Cannot read %1").arg(m_def.name), rc);
      m_info.rows = count->columnInt(0);
    }
    QStringList columns, key, marks;
    for (const FieldDef& field : m_def.fields) columns << sql::quoteName(field.name);
    for (int i = 0; i < m_def.keyFields; ++i) key << sql::quoteName(m_def.fields[i].name);
    if (key.isEmpty()) {
      columns << QStringLiteral("rowid");
      key << QStringLiteral("rowid");
    }
    for (int i = 0; i < key.size(); ++i) marks << QStringLiteral("?");
    const QString select =
        QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QLatin1String(", ")), table);
    const QString order =
        QStringLiteral(" ORDER BY %1 LIMIT %2").arg(key.join(QLatin1String(", "))).arg(kPageRows);
    auto at = sql::Statement::prepare(m_db, select + order + QStringLiteral(" OFFSET ?"));
    if (!at) return Status::error(Status::Code::Damaged, at.status().message());
    auto after = sql::Statement::prepare(
        m_db, select +
                  QStringLiteral(" WHERE (%1) > (%2)")
                      .arg(key.join(QLatin1String(", ")), marks.join(QLatin1String(", "))) +
                  order);
    if (!after) return Status::error(Status::Code::Damaged, after.status().message());
    m_at = std::move(*at);
    m_after = std::move(*after);
    return Status::ok();
  }

  sqlite3* m_db = nullptr;
  QElapsedTimer m_clock;  // since the query under way began
  bool m_running = false;
  bool m_cancelled = false;             // the query under way was stopped by its watch
  LongQueryWatch* m_watched = nullptr;  // told of the query under way
  sql::Statement m_at;                  // a page from a row number
  sql::Statement m_after;               // the page after a key
  TableDef m_def;
  ForeignTableInfo m_info;
  QList<QVariantList> m_page;
  qint64 m_pageFirst = 0;
  QVariantList m_lastKey;  // stored key (or rowid) of the page's last row
};

}  // namespace

bool looksLikeSqliteTable(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = file.read(sizeof kSqliteMagic);
  return head == QByteArray(kSqliteMagic, sizeof kSqliteMagic);
}

bool carriesAnotherApplicationId(const QString& path) {
  constexpr int kIdOffset = 68;  // the header's application id, big-endian
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = file.read(kIdOffset + 4);
  if (head.size() < kIdOffset + 4 || !head.startsWith(kSqliteMagic)) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(head.constData() + kIdOffset);
  const quint32 id = quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
  return id != quint32(kTableApplicationId);
}

Result<std::unique_ptr<ForeignTable>> openSqliteForeignTable(const QString& path) {
  return SqliteForeignTable::open(path);
}

}  // namespace host
