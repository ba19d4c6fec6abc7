#include "tools/vardeck/migrate/pg_link.h"

#include <vector>

namespace migrate {

namespace {

using host::Status;

bool carriesPassword(const QByteArray& conninfo) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(conninfo.constData(), &error);
  PQfreemem(error);
  if (!options) return false;  // libpq says why when it connects
  bool found = false;
  for (PQconninfoOption* o = options; o->keyword; ++o) {
    if (qstrcmp(o->keyword, "password") == 0 && o->val && *o->val) found = true;
  }
  PQconninfoFree(options);
  return found;
}

// libpq's messages run over several lines; a report gives each on one.
QString trimmedMessage(const char* text) { return QString::fromUtf8(text).simplified(); }

}  // namespace

host::Result<std::unique_ptr<PgLink>> PgLink::connect(const QString& conninfo) {
  const QByteArray target = conninfo.toUtf8();
  if (carriesPassword(target))
    return Status::error(Status::Code::Invalid,
                         QStringLiteral("the connection string carries a password; put it in "
                                        "the password file (PGPASSFILE) or the service file "
                                        "instead, where other users cannot see it"));
  const char* keywords[] = {"dbname", "fallback_application_name", "client_encoding", nullptr};
  const char* values[] = {target.constData(), "vardeck migrate", "UTF8", nullptr};
  PGconn* connection = PQconnectdbParams(keywords, values, 1);
  if (!connection)
    return Status::error(Status::Code::IoError, QStringLiteral("out of memory connecting"));
  if (PQstatus(connection) != CONNECTION_OK) {
    const QString why = trimmedMessage(PQerrorMessage(connection));
    PQfinish(connection);
    return Status::error(Status::Code::Refused,
                         QStringLiteral("the server refused the connection: %1").arg(why));
  }
  std::unique_ptr<PgLink> link(new PgLink(connection));
  // Messages in the server's own words, and no notices on the terminal.
  PQsetNoticeProcessor(
      connection, [](void*, const char*) {}, nullptr);
  return link;
}

PgLink::~PgLink() { PQfinish(m_connection); }

Status PgLink::failure(const QString& what, const PGresult* result) const {
  QString why = result ? trimmedMessage(PQresultErrorMessage(result)) : QString();
  if (why.isEmpty()) why = lastError();
  if (PQstatus(m_connection) != CONNECTION_OK)
    return Status::error(Status::Code::IoError,
                         QStringLiteral("the connection to the server was lost (%1)").arg(why));
  return Status::error(Status::Code::Refused, QStringLiteral("%1: %2").arg(what, why));
}

QString PgLink::lastError() const { return trimmedMessage(PQerrorMessage(m_connection)); }

host::Result<PgResult> PgLink::query(const QString& sql, const QList<QByteArray>& params) {
  const QByteArray text = sql.toUtf8();
  std::vector<const char*> values;
  values.reserve(size_t(params.size()));
  for (const QByteArray& p : params) values.push_back(p.isNull() ? nullptr : p.constData());
  PgResult result(PQexecParams(m_connection, text.constData(), int(values.size()), nullptr,
                               values.data(), nullptr, nullptr, 0));
  const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
    return failure(sql.section(QLatin1Char(' '), 0, 1), result.get());
  return result;
}

Status PgLink::run(const QString& sql, const QList<QByteArray>& params) {
  auto result = query(sql, params);
  return result ? Status::ok() : result.status();
}

QString PgLink::quoted(const QString& name) const {
  const QByteArray bytes = name.toUtf8();
  char* escaped = PQescapeIdentifier(m_connection, bytes.constData(), size_t(bytes.size()));
  if (!escaped) return {};
  QString text = QString::fromUtf8(escaped);
  PQfreemem(escaped);
  return text;
}

QString PgLink::literal(const QString& text) const {
  const QByteArray bytes = text.toUtf8();
  char* escaped = PQescapeLiteral(m_connection, bytes.constData(), size_t(bytes.size()));
  if (!escaped) return {};
  QString quotedText = QString::fromUtf8(escaped);
  PQfreemem(escaped);
  return quotedText;
}

Status PgLink::beginCopy(const QString& sql) {
  PgResult result(PQexec(m_connection, sql.toUtf8().constData()));
  if (!result || PQresultStatus(result.get()) != PGRES_COPY_IN)
    return failure(QStringLiteral("COPY"), result.get());
  return Status::ok();
}

Status PgLink::sendCopy(const QByteArray& bytes) {
  if (PQputCopyData(m_connection, bytes.constData(), int(bytes.size())) != 1)
    return failure(QStringLiteral("COPY"));
  return Status::ok();
}

Status PgLink::endCopy() {
  if (PQputCopyEnd(m_connection, nullptr) != 1) return failure(QStringLiteral("COPY"));
  Status outcome;
  while (PGresult* raw = PQgetResult(m_connection)) {
    PgResult result(raw);
    if (PQresultStatus(raw) != PGRES_COMMAND_OK && outcome)
      outcome = failure(QStringLiteral("COPY"), raw);
  }
  return outcome;
}

void PgLink::abortCopy(const QString& why) {
  if (PQputCopyEnd(m_connection, why.toUtf8().constData()) != 1) return;  // the link is lost
  while (PGresult* raw = PQgetResult(m_connection)) PQclear(raw);  // the error it was ended with
}

QString cell(const PGresult* result, int row, int column) {
  return QString::fromUtf8(PQgetvalue(result, row, column));
}

}  // namespace migrate
