// An SQLite database with one table per source table: columns typed by
// their values' kind (TEXT, INTEGER, REAL, BLOB; see sqlite_value.h), NULLs kept, the primary
// key as the table's PRIMARY KEY and each secondary index as an index. The
// whole database is built in one transaction in a staged file.
#include <sqlite3.h>

#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <memory>

#include "host/export/export_targets.h"
#include "host/export/sqlite_value.h"
#include "host/export/staged_file.h"
#include "host/export/text_file_target.h"
#include "host/tables/sqlite_statement.h"

namespace host::exporting {

namespace {

struct Closer {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};

class SqliteTarget : public ExportTarget {
 public:
  SqliteTarget(const QString& destination, const OutputRules& rules) : m_file(destination, rules) {}

  Status open() {
    if (Status made = m_file.create(); !made) return made;
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(m_file.temporaryPath()).constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    m_db.reset(db);
    if (rc != SQLITE_OK)
      return sql::failure(db, QStringLiteral("Cannot make %1").arg(m_file.destination()), rc);
    // The file is private until it is renamed into place, so no journal is needed.
    for (const char* setup : {"PRAGMA journal_mode=OFF", "PRAGMA synchronous=OFF", "BEGIN"}) {
      if (Status s = sql::exec(db, QString::fromLatin1(setup)); !s) return s;
    }
    // Marks the file as an export's, which the next export may replace.
    if (Status s = sql::exec(db, QStringLiteral("PRAGMA application_id=%1").arg(kExportApplicationId));
        !s)
      return s;
    return Status::ok();
  }

  Status beginTable(const TableShape& shape) override { return asWrite(begin(shape)); }
  Status writeRow(const QVariantList& row) override { return asWrite(insert(row)); }
  Status endTable() override { return asWrite(end()); }

 private:
  // A failure to write is the output's, whatever statement met it: named
  // by the file and the reason the system gave (a full disk), never as a
  // fault of the table being read.
  Status asWrite(Status status) const {
    if (status) return status;
    // SQLite keeps no errno for a full disk, only its own code.
    const bool full = m_db && (sqlite3_errcode(m_db.get()) & 0xff) == SQLITE_FULL;
    const int systemError = full ? ENOSPC : m_db ? sqlite3_system_errno(m_db.get()) : 0;
    const QString reason = systemError != 0 ? QString::fromLocal8Bit(std::strerror(systemError))
                                            : status.message();
    return Status::error(status.code() == Status::Code::Damaged ? Status::Code::IoError
                                                                : status.code(),
                         QStringLiteral("Cannot write %1: %2").arg(m_file.destination(), reason));
  }

  Status begin(const TableShape& shape) {
    m_shape = shape;
    m_table = sql::quoteName(uniqueName(shape.name, m_usedNames));
    QStringList columns;
    QStringList values;
    for (const FieldDef& field : shape.def.fields) {
      columns << sql::quoteName(field.name) + QLatin1Char(' ') + sqliteColumnType(field.type);
      values << QStringLiteral("?");
    }
    QStringList key;
    for (int i = 0; i < shape.def.keyFields && i < shape.def.fields.size(); ++i)
      key << sql::quoteName(shape.def.fields[i].name);
    if (!key.isEmpty()) columns << QStringLiteral("PRIMARY KEY (%1)").arg(key.join(", "));
    if (Status s = sql::exec(m_db.get(), QStringLiteral("SAVEPOINT one_table")); !s) return s;
    if (Status s = sql::exec(m_db.get(), QStringLiteral("CREATE TABLE %1 (%2)")
                                             .arg(m_table, columns.join(QStringLiteral(", "))));
        !s)
      return s;
    auto insert = sql::Statement::prepare(
        m_db.get(),
        QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(m_table, values.join(QLatin1Char(','))));
    if (!insert) return insert.status();
    m_insert = std::move(insert).value();
    m_row = 0;
    return Status::ok();
  }

  Status insert(const QVariantList& row) {
    const auto& fields = m_shape.def.fields;
    sql::ResetGuard reset(m_insert);
    for (int i = 0; i < fields.size(); ++i) {
      if (Status s =
              m_insert.bind(i + 1, i < row.size() ? sqliteValue(fields[i], row[i]) : QVariant());
          !s)
        return s;
    }
    ++m_row;
    const int rc = m_insert.step();
    if (rc != SQLITE_DONE)
      return sql::failure(m_db.get(), QStringLiteral("Row %1 of %2").arg(m_row).arg(m_shape.name),
                          rc);
    return Status::ok();
  }

  Status end() {
    m_insert = sql::Statement();
    int number = 0;
    for (const QStringList& index : m_shape.indexes) {
      QStringList columns;
      for (const QString& name : index) columns << sql::quoteName(name);
      const QString indexName = sql::quoteName(
          QStringLiteral("%1_%2").arg(m_table.mid(1, m_table.size() - 2)).arg(++number));
      if (Status s = sql::exec(m_db.get(), QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                                               .arg(indexName, m_table, columns.join(", ")));
          !s)
        return s;
    }
    return sql::exec(m_db.get(), QStringLiteral("RELEASE one_table"));
  }

  Status finish() {
    if (Status s = sql::exec(m_db.get(), QStringLiteral("COMMIT")); !s) return s;
    const int rc = sqlite3_close(m_db.release());
    if (rc != SQLITE_OK)
      return Status::error(Status::Code::IoError,
                           QStringLiteral("Cannot finish %1").arg(m_file.destination()));
    return Status::ok();
  }

 public:
  void abandonTable() override {
    m_insert = sql::Statement();
    // Failing here leaves the transaction to the destructor, which keeps nothing.
    if (!sql::exec(m_db.get(), QStringLiteral("ROLLBACK TO one_table")) ||
        !sql::exec(m_db.get(), QStringLiteral("RELEASE one_table")))
      m_broken = true;
  }

  Status commit() override {
    if (m_broken)
      return Status::error(Status::Code::IoError,
                           QStringLiteral("%1 could not be finished").arg(m_file.destination()));
    if (Status s = asWrite(finish()); !s) return s;
    return m_file.commit();
  }

 private:
  StagedFile m_file;
  std::unique_ptr<sqlite3, Closer> m_db;
  TableShape m_shape;
  QString m_table;
  QStringList m_usedNames;
  sql::Statement m_insert;
  qint64 m_row = 0;
  bool m_broken = false;
};

}  // namespace

Result<std::unique_ptr<ExportTarget>> makeSqliteTarget(const QString& destination,
                                                       const OutputRules& rules) {
  auto target = std::make_unique<SqliteTarget>(destination, rules);
  if (Status opened = target->open(); !opened) return opened;
  return std::unique_ptr<ExportTarget>(std::move(target));
}

}  // namespace host::exporting
