#include "host/tables/table_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/tables/cursor.h"
#include "host/tables/shared_connection.h"
#include "host/tables/sqlite_statement.h"
#include "host/tables/table_schema.h"
#include "paradox/field_storage.h"

namespace host {

namespace {

const QString kWorkPrefix = QStringLiteral(":WORK:");

// The directory and the file name a table name stands for.
std::pair<QString, QString> splitTableName(const QString& name) {
  QString rest = name.trimmed();
  if (rest.startsWith(kWorkPrefix, Qt::CaseInsensitive)) rest = rest.mid(kWorkPrefix.size());
  const QFileInfo info(QDir::current(), rest);
  return {info.absolutePath(), info.fileName()};
}

QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

// A new table is written as "<target>.new-<pid>-XXXXXX". A process killed
// while writing one leaves it behind with its journal; the next writer of the
// same table removes those whose process is gone.
QString newFilePrefix(const QString& target) { return target + QStringLiteral(".new-"); }

void removeAbandonedNewFiles(const QString& target) {
  const QFileInfo info(target);
  const QString prefix = newFilePrefix(info.fileName());
  const QDir dir = info.absoluteDir();
  for (const QString& name :
       dir.entryList({prefix + QStringLiteral("*")}, QDir::Files | QDir::Hidden)) {
    bool isPid = false;
    const pid_t pid = name.mid(prefix.size()).section(QLatin1Char('-'), 0, 0).toInt(&isPid);
    if (!isPid || pid <= 0 || pid == getpid()) continue;
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;  // still running, or not ours to judge
    QFile::remove(dir.filePath(name));
  }
}

Status openFresh(const QString& path, sqlite3** db) {
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), db, flags, nullptr);
  if (rc != SQLITE_OK) {
    Status status =
        sql::failure(*db, QStringLiteral("Cannot create %1").arg(QFileInfo(path).fileName()), rc);
    sqlite3_close(*db);
    *db = nullptr;
    return status;
  }
  sqlite3_extended_result_codes(*db, 1);
  return Status::ok();
}

Status checkDefinition(const TableDef& def) {
  auto invalid = [&](const QString& why) {
    return Status::error(Status::Code::Invalid,
                         QStringLiteral("Cannot create %1: %2").arg(def.name, why));
  };
  if (def.fields.isEmpty()) return invalid(QStringLiteral("it has no fields"));
  if (def.keyFields < 0 || def.keyFields > def.fields.size())
    return invalid(QStringLiteral("its key is longer than its fields"));
  for (int i = 0; i < def.fields.size(); ++i) {
    const FieldDef& field = def.fields[i];
    if (field.name.trimmed().isEmpty())
      return invalid(QStringLiteral("field %1 has no name").arg(i + 1));
    if (def.indexOf(field.name) != i)
      return invalid(QStringLiteral("two fields are named %1").arg(field.name));
    const bool sized = field.type == FieldType::Alpha || field.type == FieldType::Bytes;
    if (sized && field.width < 1)
      return invalid(QStringLiteral("field %1 has no width").arg(field.name));
  }
  return Status::ok();
}

// Writes the schema of `def` into a new, empty database.
Status writeSchema(sqlite3* db, const TableDef& def, const QString& tableName) {
  Status status =
      sql::exec(db, QStringLiteral("PRAGMA application_id=%1").arg(kTableApplicationId));
  if (status) status = sql::exec(db, QStringLiteral("PRAGMA journal_mode=DELETE"));
  if (status) status = sql::exec(db, schema::createSql(def, sql::quoteName(tableName)));
  return status;
}

}  // namespace

Result<QString> resolveTable(const QString& name) {
  const auto [directory, fileName] = splitTableName(name);
  if (fileName.isEmpty()) {
    return Status::error(Status::Code::NotFound, QStringLiteral("\"%1\" names no table").arg(name));
  }
  const QDir dir(directory);
  if (QFileInfo(dir.filePath(fileName)).isFile()) return dir.filePath(fileName);
  QStringList matches;
  for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
    if (entry.compare(fileName, Qt::CaseInsensitive) == 0) matches << entry;
  }
  if (matches.isEmpty()) {
    return Status::error(
        Status::Code::NotFound,
        QStringLiteral("The table %1 does not exist in %2").arg(fileName, directory));
  }
  return dir.filePath(matches.first());
}

QString tablePathFor(const QString& name) {
  auto found = resolveTable(name);
  if (found) return *found;
  const auto [directory, fileName] = splitTableName(name);
  return QDir(directory).filePath(fileName);
}

Status createTable(const QString& path, const TableDef& def) {
  const Status valid = checkDefinition(def);
  if (!valid) return valid;
  const QString fileName = QFileInfo(path).fileName();
  // O_EXCL: of two that create one table, one is refused, never both writing.
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) {
    const auto code = errno == EEXIST ? Status::Code::Invalid : Status::Code::IoError;
    return Status::error(code, QStringLiteral("Cannot create %1: %2").arg(fileName, errnoText()));
  }
  ::close(fd);
  sqlite3* db = nullptr;
  Status status = openFresh(path, &db);
  if (status) status = writeSchema(db, def, schema::tableNameOf(fileName));
  sqlite3_close(db);
  if (!status) QFile::remove(path);
  return status;
}

struct NewTableFile::Impl {
  QString target;
  QString temp;
  TableDef def;
  sqlite3* db = nullptr;
  sql::Statement insert;
  bool finished = false;

  ~Impl() {
    insert = sql::Statement();
    if (db) sqlite3_close(db);
    if (!finished && !temp.isEmpty()) {
      QFile::remove(temp);
      QFile::remove(temp + QStringLiteral("-journal"));
    }
  }
};

NewTableFile::NewTableFile(std::unique_ptr<Impl> impl) : m(std::move(impl)) {}
NewTableFile::~NewTableFile() = default;

Result<std::unique_ptr<NewTableFile>> NewTableFile::start(const QString& path,
                                                          const TableDef& def) {
  const Status valid = checkDefinition(def);
  if (!valid) return valid;
  auto impl = std::make_unique<Impl>();
  impl->target = QFileInfo(path).absoluteFilePath();
  impl->def = def;
  impl->def.name = QFileInfo(path).fileName();
  removeAbandonedNewFiles(impl->target);
  QTemporaryFile temp(newFilePrefix(impl->target) + QString::number(getpid()) +
                      QStringLiteral("-XXXXXX"));
  temp.setAutoRemove(false);
  if (!temp.open()) {
    return Status::error(
        Status::Code::IoError,
        QStringLiteral("Cannot write %1: %2").arg(impl->def.name, temp.errorString()));
  }
  impl->temp = temp.fileName();
  temp.close();
  Status status = openFresh(impl->temp, &impl->db);
  if (status) status = writeSchema(impl->db, impl->def, schema::tableNameOf(impl->def.name));
  if (status) status = sql::exec(impl->db, QStringLiteral("BEGIN"));
  if (!status) return status;
  QStringList marks;
  for (int i = 0; i < def.fields.size(); ++i) marks << QStringLiteral("?");
  auto insert = sql::Statement::prepare(
      impl->db,
      QStringLiteral("INSERT INTO %1 VALUES (%2)")
          .arg(sql::quoteName(schema::tableNameOf(impl->def.name)), marks.join(QLatin1Char(','))));
  if (!insert) return insert.status();
  impl->insert = std::move(*insert);
  return std::unique_ptr<NewTableFile>(new NewTableFile(std::move(impl)));
}

Status NewTableFile::append(const QVariantList& values) {
  QVariantList stored;
  for (int i = 0; i < m->def.fields.size(); ++i) {
    auto converted = storage::toStored(m->def.fields[i], values.value(i));
    if (!converted) {
      return Status::error(converted.status().code(),
                           QStringLiteral("Cannot write a row to %1: %2")
                               .arg(m->def.name, converted.status().message()));
    }
    stored << *converted;
  }
  return appendStored(stored);
}

Status NewTableFile::appendStored(const QVariantList& stored) {
  const TableDef& def = m->def;
  sql::ResetGuard guard(m->insert);
  for (int i = 0; i < def.fields.size(); ++i) {
    const Status width = storage::checkWidth(def.fields[i], stored.value(i));
    if (!width) {
      return Status::error(
          width.code(),
          QStringLiteral("Cannot write a row to %1: %2").arg(def.name, width.message()));
    }
    const Status bound = m->insert.bind(i + 1, stored.value(i));
    if (!bound) return bound;
  }
  const int rc = m->insert.step();
  if (rc != SQLITE_DONE)
    return sql::failure(m->db, QStringLiteral("Cannot write a row to %1").arg(def.name), rc);
  return Status::ok();
}

QString NewTableFile::temporaryPath() const { return m->temp; }

Status NewTableFile::finish(Replace replace) {
  const QString name = m->def.name;
  Status status = sql::exec(m->db, QStringLiteral("COMMIT"));
  m->insert = sql::Statement();
  if (sqlite3_close(m->db) != SQLITE_OK && status) {
    status = Status::error(Status::Code::IoError, QStringLiteral("Cannot close %1").arg(name));
  }
  m->db = nullptr;
  if (!status) return status;
  const QByteArray from = QFile::encodeName(m->temp);
  const QByteArray to = QFile::encodeName(m->target);
  int rc;
  if (replace == Replace::Always) {
    rc = std::rename(from.constData(), to.constData());
  } else {
    // link() fails when the target exists, so a table made meanwhile is kept.
    rc = ::link(from.constData(), to.constData());
    if (rc == 0) ::unlink(from.constData());
  }
  if (rc != 0) {
    const auto code = errno == EEXIST ? Status::Code::Invalid : Status::Code::IoError;
    return Status::error(code, QStringLiteral("Cannot put %1 in place: %2").arg(name, errnoText()));
  }
  m->finished = true;
  return Status::ok();
}

}  // namespace host
