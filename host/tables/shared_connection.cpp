#include "host/tables/shared_connection.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "host/tables/busy_wait.h"
#include "host/tables/check_stamp.h"
#include "host/tables/coordinating_file.h"
#include "host/tables/sqlite_statement.h"
#include "host/tables/table_schema.h"

namespace host {

namespace {

// Page cache per attached table.
constexpr int kCacheKiB = 8192;
// The connection's lookaside memory for small allocations: 1.2 MB.
constexpr int kLookasideSlotBytes = 1200;
constexpr int kLookasideSlots = 1000;
// Tables up to this size are checked whole when first attached.
constexpr qint64 kQuickCheckBytes = 64LL << 20;

QString displayName(const QString& path) { return QFileInfo(path).fileName(); }

}  // namespace

struct SharedConnection::Attached {
  QString schema;
  TableDef def;
  int handles = 0;
  std::shared_ptr<Table::Counts> counts = std::make_shared<Table::Counts>();
};

SharedConnection& SharedConnection::instance() {
  static SharedConnection connection;
  return connection;
}

SharedConnection::SharedConnection()
    : m_main(std::make_unique<CoordinatingFile>()),
      m_attached(std::make_unique<QHash<QString, Attached>>()) {}

SharedConnection::~SharedConnection() { closeMain(); }

void SharedConnection::closeMain() {
  if (m_db) sqlite3_close_v2(m_db);
  m_db = nullptr;
  m_main->remove();
}

// The main database follows the working directory while no table is
// attached (tests move from one to the next); with tables attached it stays.
Status SharedConnection::openBeside(const QString& directory) {
  if (m_db && (m_main->directory() == directory || !m_attached->isEmpty() || m_depth > 0)) {
    return Status::ok();
  }
  closeMain();
  m_openStatus = m_main->create(directory);
  if (!m_openStatus) return m_openStatus;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  const int rc =
      sqlite3_open_v2(QFile::encodeName(m_main->path()).constData(), &m_db, flags, nullptr);
  if (rc != SQLITE_OK) {
    m_openStatus = sql::failure(m_db, QStringLiteral("Cannot open the table engine"), rc);
    closeMain();
    return m_openStatus;
  }
  // SQLite's default lookaside (a few dozen slots) is soon taken by the
  // statements and schemas of many attached tables; then every row's values
  // and records go through malloc. Room for a thousand keeps them off it.
  (void)sqlite3_db_config(m_db, SQLITE_DBCONFIG_LOOKASIDE, nullptr, kLookasideSlotBytes,
                          kLookasideSlots);
  waitWhileBusy(m_db);
  sqlite3_extended_result_codes(m_db, 1);
  // The main database holds no table; its journal mode only shapes its own file.
  (void)sql::exec(m_db, QStringLiteral("PRAGMA main.journal_mode=DELETE"));
  return Status::ok();
}

SharedConnection::Table::~Table() { SharedConnection::instance().release(m_path); }

Status SharedConnection::Table::checkBeforeWrite() const {
  return SharedConnection::instance().checkBeforeWrite(m_path, m_schema);
}

QString SharedConnection::Table::qualifiedName() const {
  return sql::quoteName(m_schema) + QLatin1Char('.') +
         sql::quoteName(schema::tableNameOf(m_def.name));
}

Result<TableDef> SharedConnection::attachAs(const QString& path, const QString& schemaName) {
  const QString name = displayName(path);
  auto attach = sql::Statement::prepare(
      m_db, QStringLiteral("ATTACH ? AS %1").arg(sql::quoteName(schemaName)));
  if (!attach) return attach.status();
  if (Status bound = attach->bind(1, sql::fileUri(path, QStringLiteral("rw"))); !bound)
    return bound;
  const int rc = attach->step();
  attach->reset();
  if (rc != SQLITE_DONE) return sql::failure(m_db, QStringLiteral("Cannot open %1").arg(name), rc);

  auto fail = [&](Status status) -> Result<TableDef> {
    // The attach already failed; that failure is the one to answer.
    (void)detach(schemaName);
    return status;
  };
  auto ours = schema::isOurs(m_db, schemaName, name);
  if (!ours) return fail(ours.status());
  if (!*ours) {
    return fail(Status::error(Status::Code::Damaged,
                              QStringLiteral("%1 is not a table of this system").arg(name)));
  }
  auto def = schema::readDefinition(m_db, schemaName, schema::tableNameOf(name), name);
  if (!def) return fail(def.status());
  def->name = name;
  if (Status checked = quickCheck(path, schemaName); !checked) return fail(checked);
  // A table keeps a rollback journal, never WAL: WAL files commit one by one.
  const Status journal = sql::exec(
      m_db, QStringLiteral("PRAGMA %1.journal_mode=DELETE").arg(sql::quoteName(schemaName)));
  if (!journal) return fail(journal);
  // A build appends a whole directory in one transaction: room for it. A
  // smaller cache is slower, never wrong.
  (void)sql::exec(
      m_db,
      QStringLiteral("PRAGMA %1.cache_size=-%2").arg(sql::quoteName(schemaName)).arg(kCacheKiB));
  return def;
}

// Once per file and process, where it is cheap: a table that fails
// SQLite's quick check is never attached, so nothing is written to it. A
// table that passed it before and has not changed since is only read on
// that word: it is checked before this process first writes to it.
Status SharedConnection::quickCheck(const QString& path, const QString& schemaName) {
  if (m_checked.contains(path) || QFileInfo(path).size() > kQuickCheckBytes) return Status::ok();
  const std::optional<CheckStamp> stamp = stampOf(path, m_db, schemaName);
  if (stamp && checkedAsItIs(path, *stamp)) {
    m_unchanged.insert(path);
    return Status::ok();
  }
  return runQuickCheck(path, schemaName, stamp);
}

Status SharedConnection::checkBeforeWrite(const QString& path, const QString& schemaName) {
  if (!m_unchanged.contains(path)) return Status::ok();
  return runQuickCheck(path, schemaName, stampOf(path, m_db, schemaName));
}

Status SharedConnection::runQuickCheck(const QString& path, const QString& schemaName,
                                       const std::optional<CheckStamp>& stamp) {
  auto check = sql::Statement::prepare(
      m_db, QStringLiteral("PRAGMA %1.quick_check(1)").arg(sql::quoteName(schemaName)));
  if (!check) return check.status();
  sql::ResetGuard guard(*check);
  const int rc = check->step();
  if (rc != SQLITE_ROW) {
    return sql::failure(m_db, QStringLiteral("Cannot check %1").arg(displayName(path)), rc);
  }
  const QString verdict = check->column(0).toString();
  if (verdict != QLatin1String("ok")) {
    return Status::error(Status::Code::Damaged,
                         QStringLiteral("%1 is damaged: %2").arg(displayName(path), verdict));
  }
  m_checked.insert(path);
  m_unchanged.remove(path);
  // Only the working directory's own tables keep their word for the next
  // start: a table written elsewhere (a restructure's) moves with its folder.
  if (stamp && QFileInfo(path).absolutePath() == QDir::current().canonicalPath())
    keepCheckStamp(path, *stamp);
  return Status::ok();
}

Status SharedConnection::detach(const QString& schemaName) {
  return sql::exec(m_db, QStringLiteral("DETACH %1").arg(sql::quoteName(schemaName)));
}

Result<std::unique_ptr<SharedConnection::Table>> SharedConnection::attach(const QString& path) {
  if (Status opened = openBeside(QDir::currentPath()); !opened) return opened;
  // One entry per file, however it is named (case, links, "..").
  const QString canonical = QFileInfo(path).canonicalFilePath();
  if (canonical.isEmpty() || !QFileInfo(canonical).isFile()) {
    return Status::error(Status::Code::NotFound,
                         QStringLiteral("The table %1 does not exist").arg(displayName(path)));
  }
  auto found = m_attached->find(canonical);
  if (found == m_attached->end()) {
    if (inTransaction()) {
      return Status::error(
          Status::Code::Invalid,
          QStringLiteral("Cannot open %1 while a transaction is open").arg(displayName(canonical)));
    }
    const QString schemaName = QStringLiteral("t%1").arg(m_nextSchema++);
    auto def = attachAs(canonical, schemaName);
    if (!def) return def.status();
    found = m_attached->insert(canonical, Attached{schemaName, *def});
  }
  ++found->handles;
  return std::unique_ptr<Table>(new Table(canonical, found->schema, found->def, found->counts));
}

void SharedConnection::release(const QString& path) {
  auto found = m_attached->find(path);
  if (found == m_attached->end()) return;
  if (--found->handles == 0 && !inTransaction()) {
    // A schema left attached is only held until the connection closes.
    (void)detach(found->schema);
    m_attached->erase(found);
  }
}

void SharedConnection::detachUnused() {
  for (auto it = m_attached->begin(); it != m_attached->end();) {
    if (it->handles == 0) {
      // A schema left attached is only held until the connection closes.
      (void)detach(it->schema);
      it = m_attached->erase(it);
    } else {
      ++it;
    }
  }
}

Status SharedConnection::replaceFile(const QString& path, const std::function<Status()>& replace) {
  const QString canonical = QFileInfo(path).canonicalFilePath();
  auto found = m_attached->find(canonical);
  if (canonical.isEmpty() || found == m_attached->end()) return replace();
  if (inTransaction()) {
    return Status::error(Status::Code::Invalid,
                         QStringLiteral("Cannot replace %1 while a transaction is open")
                             .arg(displayName(canonical)));
  }
  const Status detached = detach(found->schema);
  if (!detached) return detached;
  const Status replaced = replace();
  ++found->counts->writes;
  ++found->counts->replacements;
  // The old file when the replacement failed, else the new one.
  auto def = attachAs(canonical, found->schema);
  if (!def) {
    // Cursors on it now fail their reads; the handles stay valid.
    m_attached->erase(found);
    return replaced ? def.status() : replaced;
  }
  found->def = *def;
  return replaced;
}

Status SharedConnection::begin() {
  if (Status opened = openBeside(QDir::currentPath()); !opened) return opened;
  const QString sqlText = m_depth == 0 ? QStringLiteral("BEGIN IMMEDIATE")
                                       : QStringLiteral("SAVEPOINT s%1").arg(m_depth);
  const Status status = sql::exec(m_db, sqlText);
  if (status) ++m_depth;
  return status;
}

Status SharedConnection::commit() {
  if (m_depth == 0)
    return Status::error(Status::Code::Invalid, QStringLiteral("No transaction is open"));
  const QString sqlText =
      m_depth == 1 ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE s%1").arg(m_depth - 1);
  const Status status = sql::exec(m_db, sqlText);
  if (!status) return status;
  if (--m_depth == 0) detachUnused();
  return status;
}

void SharedConnection::rollback() {
  if (m_depth == 0) return;
  if (m_depth == 1) {
    // A failed ROLLBACK leaves SQLite to roll the journal back on next open.
    if (!sqlite3_get_autocommit(m_db)) (void)sql::exec(m_db, QStringLiteral("ROLLBACK"));
  } else {
    const QString name = QStringLiteral("s%1").arg(m_depth - 1);
    // A savepoint that cannot be undone is undone with the outer transaction.
    (void)sql::exec(m_db, QStringLiteral("ROLLBACK TO ") + name);
    (void)sql::exec(m_db, QStringLiteral("RELEASE ") + name);
  }
  ++m_rollbacks;
  if (--m_depth == 0) detachUnused();
}

}  // namespace host
