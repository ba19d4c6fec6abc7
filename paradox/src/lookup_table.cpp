#include "paradox/lookup_table.h"

#include <QDir>
#include <QFileInfo>

#include "paradox/paradox_table.h"
#include "paradox/sort_key.h"
#include "paradox/companion_file.h"

namespace host::paradox {

bool isBlank(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return true;
  return (value.typeId() == QMetaType::QString && value.toString().isEmpty()) ||
         (value.typeId() == QMetaType::QByteArray && value.toByteArray().isEmpty());
}

namespace {

Status unreadable(const QString& named, const Status& why) {
  return Status::error(
      why.code(),
      QStringLiteral("its lookup table %1 cannot be read: %2").arg(named, why.message()));
}

}  // namespace

Result<QString> LookupTables::path(const QString& named) {
  // The .VAL names a table of the folder the checks were made in; a path or
  // an alias (":WORK:STATES.DB") names one elsewhere, on another machine
  // perhaps, which is not looked for here.
  if (named.contains(QLatin1Char('/')) || named.contains(QLatin1Char('\\')) ||
      named.contains(QLatin1Char(':')) || named == QLatin1String("..") ||
      named == QLatin1String("."))
    return Status::error(Status::Code::Refused,
                         QStringLiteral("its lookup table %1 lies outside the table's folder, "
                                        "where it is not looked for.")
                             .arg(named));
  QString name = named;
  if (!name.contains(QLatin1Char('.'))) name += QStringLiteral(".DB");
  const QFileInfo file(QDir(m_folder).filePath(name));
  if (QString found = companionFile(file.filePath(), file.suffix()); !found.isEmpty()) return found;
  if (!m_listing) m_listing = QDir(m_folder).entryList(QDir::Files | QDir::Hidden);
  for (const QString& entry : *m_listing) {
    if (entry.compare(name, Qt::CaseInsensitive) == 0) return QDir(m_folder).filePath(entry);
  }
  return Status::error(
      Status::Code::NotFound,
      QStringLiteral("its lookup table %1 is not in the table's folder.").arg(named));
}

Result<std::optional<LookupRow>> LookupTables::find(const QString& named, const QVariant& value) {
  auto file = path(named);
  if (!file) return file.status();
  auto table = ParadoxTable::open(*file);
  if (!table) return unreadable(named, table.status());
  const QList<FieldDef>& fields = (*table)->definition().fields;
  if (fields.isEmpty()) return std::optional<LookupRow>();
  for (qint64 i = 0; i < (*table)->rowCount(); ++i) {
    auto row = (*table)->row(i);
    if (!row) return unreadable(named, row.status());
    if (!row->isEmpty() && !isBlank(row->first()) &&
        compareForSort(fields.first().type, row->first(), value) == 0)
      return std::optional<LookupRow>(LookupRow{fields, *row});
  }
  return std::optional<LookupRow>();
}

}  // namespace host::paradox
