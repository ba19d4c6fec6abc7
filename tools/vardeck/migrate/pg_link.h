#pragma once

#include <libpq-fe.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

#include "paradox/status.h"

namespace migrate {

struct ResultDeleter {
  void operator()(PGresult* result) const { PQclear(result); }
};
using PgResult = std::unique_ptr<PGresult, ResultDeleter>;

// One connection to the server, as libpq makes it from a conninfo or URI
// (the password from libpq's own sources: the password file, the service
// file, the environment). Every statement's values are bound as parameters;
// only identifiers, quoted by quoted(), are written into SQL.
class PgLink {
 public:
  // Refuses a conninfo that carries a password: other users of the machine
  // see a command's arguments.
  static host::Result<std::unique_ptr<PgLink>> connect(const QString& conninfo);
  ~PgLink();
  PgLink(const PgLink&) = delete;
  PgLink& operator=(const PgLink&) = delete;

  // A statement that returns nothing the caller needs.
  host::Status run(const QString& sql, const QList<QByteArray>& params = {});
  // A statement's rows (text values).
  host::Result<PgResult> query(const QString& sql, const QList<QByteArray>& params = {});
  // `name` quoted as an identifier, exactly as written.
  QString quoted(const QString& name) const;
  // `text` as a string literal, quoted by libpq, for the statements that
  // take no parameters (a column's default, a CHECK).
  QString literal(const QString& text) const;

  // COPY ... FROM STDIN: begin, send data, end.
  host::Status beginCopy(const QString& sql);
  host::Status sendCopy(const QByteArray& bytes);
  host::Status endCopy();
  // Ends a COPY that must not load anything, for `why`.
  void abortCopy(const QString& why);

  // The server's reason for the last failure, one line per message.
  QString lastError() const;

 private:
  explicit PgLink(PGconn* connection) : m_connection(connection) {}
  host::Status failure(const QString& what, const PGresult* result = nullptr) const;
  PGconn* m_connection;
};

// The text of `result`'s cell, as UTF-8.
QString cell(const PGresult* result, int row, int column);

}  // namespace migrate
