#include "tools/vardeck/migrate/manifest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include "paradox/paradox_format.h"

namespace migrate {

namespace {

using host::Status;

constexpr qint64 kMostHeaderBytes = 64 * 1024;

QString manifestOf(PgLink& link, const QString& schema) {
  return link.quoted(schema) + QLatin1Char('.') + link.quoted(QLatin1String(kManifestTable));
}

// The size and time of every file of the table's family but the table.
QString familyOf(const QFileInfo& table) {
  const QRegularExpression companion(
      QStringLiteral("^%1\\.(MB|VAL|PX|X[0-9A-F]{2}|Y[0-9A-F]{2}|XG[0-9A-F]|YG[0-9A-F])$")
          .arg(QRegularExpression::escape(table.completeBaseName())),
      QRegularExpression::CaseInsensitiveOption);
  QStringList parts;
  for (const QFileInfo& file : table.dir().entryInfoList(QDir::Files, QDir::Name)) {
    if (!companion.match(file.fileName()).hasMatch()) continue;
    parts << QStringLiteral("%1 %2 %3")
                 .arg(file.fileName())
                 .arg(file.size())
                 .arg(file.lastModified().toMSecsSinceEpoch());
  }
  return parts.join(QStringLiteral("; "));
}

}  // namespace

host::Result<SourceIdentity> identityOf(const QString& tablePath, int codePage) {
  const QFileInfo info(tablePath);
  QFile file(tablePath);
  if (!file.open(QIODevice::ReadOnly))
    return Status::error(Status::Code::IoError,
                         QStringLiteral("%1: %2").arg(info.fileName(), file.errorString()));
  QByteArray bytes = file.read(kMostHeaderBytes);
  auto header = host::paradox::parseHeader(bytes, file.size(), info.fileName());
  if (header && header->headerSize < bytes.size()) bytes.truncate(header->headerSize);
  SourceIdentity identity;
  identity.path = info.absoluteFilePath();
  identity.size = file.size();
  identity.modified = info.lastModified().toMSecsSinceEpoch();
  identity.headerHash =
      QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
  identity.family = familyOf(info);
  if (codePage != 0) identity.family += QStringLiteral("; read in code page %1").arg(codePage);
  return identity;
}

host::Status prepareSchema(PgLink& link, const QString& schema) {
  if (Status made =
          link.run(QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1").arg(link.quoted(schema)));
      !made)
    return made;
  return link.run(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 ("
                                 "table_name text PRIMARY KEY, source_path text NOT NULL, "
                                 "source_size bigint NOT NULL, source_modified bigint NOT NULL, "
                                 "header_hash text NOT NULL, family text NOT NULL, "
                                 "rows bigint NOT NULL, checksum numeric NOT NULL, "
                                 "loaded_at timestamptz NOT NULL DEFAULT now())")
                      .arg(manifestOf(link, schema)));
}

host::Result<std::optional<SourceIdentity>> recordedIdentity(PgLink& link, const QString& schema,
                                                             const QString& table) {
  auto found = link.query(QStringLiteral("SELECT source_path, source_size, source_modified, "
                                         "header_hash, family FROM %1 WHERE table_name = $1")
                              .arg(manifestOf(link, schema)),
                          {table.toUtf8()});
  if (!found) return found.status();
  if (PQntuples(found->get()) == 0) return std::optional<SourceIdentity>();
  const PGresult* r = found->get();
  return std::optional<SourceIdentity>(SourceIdentity{cell(r, 0, 0), cell(r, 0, 1).toLongLong(),
                                                      cell(r, 0, 2).toLongLong(), cell(r, 0, 3),
                                                      cell(r, 0, 4)});
}

host::Status recordLoad(PgLink& link, const QString& schema, const QString& table,
                        const SourceIdentity& source, const LoadedRows& loaded) {
  return link.run(
      QStringLiteral("INSERT INTO %1 (table_name, source_path, source_size, source_modified, "
                     "header_hash, family, rows, checksum) VALUES ($1, $2, $3, $4, $5, $6, $7, "
                     "$8::numeric) ON CONFLICT (table_name) DO UPDATE SET "
                     "source_path = excluded.source_path, source_size = excluded.source_size, "
                     "source_modified = excluded.source_modified, "
                     "header_hash = excluded.header_hash, family = excluded.family, "
                     "rows = excluded.rows, checksum = excluded.checksum, loaded_at = now()")
          .arg(manifestOf(link, schema)),
      {table.toUtf8(), source.path.toUtf8(), QByteArray::number(source.size),
       QByteArray::number(source.modified), source.headerHash.toUtf8(),
       QByteArray("") + source.family.toUtf8(), QByteArray::number(loaded.rows),
       loaded.checksum.toUtf8()});
}

}  // namespace migrate
