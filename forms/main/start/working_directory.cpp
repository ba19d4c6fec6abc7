#include "forms/main/start/working_directory.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "data/project_tables.h"
#include "host/tables/cursor.h"

namespace mainform {

namespace {

using host::Status;

const host::TableDef* const kProjectTables[] = {&data::proIni(), &data::projList(), &data::objTbl(),
                                                &data::pics(), &data::files()};

bool holdsTable(const QDir& dir, const QString& name) {
  return bool(host::resolveTable(dir.filePath(name)));
}

}  // namespace

host::Result<QString> defaultWorkingDirectory() {
  const QDir current = QDir::current();
  if (holdsTable(current, data::proIni().name)) return current.absolutePath();
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (data.isEmpty()) {
    return Status::error(Status::Code::NotFound,
                         QStringLiteral("There is no home directory to keep the tables in"));
  }
  const QString directory = QDir(data).filePath(QStringLiteral("vardeck"));
  if (!QDir().mkpath(directory)) {
    return Status::error(Status::Code::IoError,
                         QStringLiteral("Cannot make the directory %1").arg(directory));
  }
  return directory;
}

host::Result<Preparation> prepareWorkingDirectory(const QString& directory) {
  const QDir dir(directory);
  for (const host::TableDef* table : kProjectTables) {
    if (holdsTable(dir, table->name)) return Preparation::AlreadyThere;
  }
  QStringList kept;
  const Status written = data::writeDeliveredTables(directory, &kept);
  if (written) return Preparation::Prepared;
  // All or nothing: a directory left with some of the tables would never be
  // prepared again. Only the files this call made are removed; one that
  // will not go leaves a partial directory, which the start-up warnings name.
  for (const host::TableDef* table : kProjectTables) {
    if (kept.contains(table->name)) continue;
    if (auto made = host::resolveTable(dir.filePath(table->name))) {
      static_cast<void>(QFile::remove(*made));
    }
  }
  return written;
}

// The home directory as "~", so the path fits the small window's status line.
QString preparedMessage(const QString& directory) {
  QString shown = QDir::cleanPath(directory);
  const QString home = QDir::cleanPath(QDir::homePath());
  if (shown.startsWith(home + QLatin1Char('/'))) shown.replace(0, home.size(), QStringLiteral("~"));
  return QStringLiteral("Prepared %1").arg(QDir::toNativeSeparators(shown));
}

}  // namespace mainform
