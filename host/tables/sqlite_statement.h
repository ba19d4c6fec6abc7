#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <memory>

#include "paradox/status.h"

struct sqlite3;
struct sqlite3_stmt;

namespace host::sql {

// Double-quotes one of our own table, field or schema names for SQL text.
// Values never go through here: they are bound.
QString quoteName(const QString& name);

// How long a connection waits for another process's lock on our tables.
constexpr int kBusyTimeoutMs = 10000;

// A URI for the file at the absolute `path` opened with `mode` ("rw", "ro"),
// which never creates the file.
QString fileUri(const QString& path, const QString& mode);

// A failure of `db` in words: what we were doing, then SQLite's reason.
Status failure(sqlite3* db, const QString& context, int rc);
// The same for a statement that writes to a table already open: a file
// SQLite cannot open then is the journal it makes beside the table.
Status writeFailure(sqlite3* db, const QString& context, int rc);

// One prepared statement, finalized by its destructor. Values are bound as
// SQLite storage values: invalid QVariant is NULL, qint64/int/bool are
// integers, double is real, QString is text, QByteArray is a blob.
class Statement {
 public:
  Statement() = default;
  static Result<Statement> prepare(sqlite3* db, const QString& sql);

  bool isValid() const { return m_stmt != nullptr; }
  Status bind(int index, const QVariant& value);  // index from 1
  // Binds `values` to the parameters 1, 2, ...; stops at the first failure.
  Status bindAll(const QVariantList& values);
  // The same storage values as bind() gives a QString or a qint64, without a
  // QVariant, a conversion or a copy: `utf8` is the text's UTF-8 bytes, and
  // must stay as it is until the statement is reset.
  Status bindTextInPlace(int index, QByteArrayView utf8);
  Status bindInt(int index, qint64 value);
  // SQLITE_ROW, SQLITE_DONE or an error code; see failure().
  int step();
  // Resets and clears bindings, so no read is left open between calls.
  void reset();
  int columnCount() const;
  // Column value as its storage class: qint64, double, QString, QByteArray or NULL.
  QVariant column(int index) const;  // index from 0
  qint64 columnInt(int index) const;
  sqlite3* db() const;

 private:
  struct Finalizer {
    void operator()(sqlite3_stmt* stmt) const;
  };
  explicit Statement(sqlite3_stmt* stmt) : m_stmt(stmt) {}
  std::unique_ptr<sqlite3_stmt, Finalizer> m_stmt;
};

// Resets its statement when the scope ends, whatever the path.
class ResetGuard {
 public:
  explicit ResetGuard(Statement& statement) : m_statement(statement) {}
  ~ResetGuard() { m_statement.reset(); }
  ResetGuard(const ResetGuard&) = delete;
  ResetGuard& operator=(const ResetGuard&) = delete;

 private:
  Statement& m_statement;
};

// Runs SQL without values (schema and transaction statements), every row stepped.
Status exec(sqlite3* db, const QString& sql);

}  // namespace host::sql
