#include "host/query/qbe_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace host::query {

Result<QbePlace> placeOf(const QString& name, const QString& directory,
                         const QbeSettings& settings) {
  static const QRegularExpression alias(QStringLiteral("^:([A-Za-z0-9_$ -]+):"));
  const auto match = alias.match(name);
  if (!match.hasMatch()) return QbePlace{directory, name};
  const QString word = match.captured(1).toUpper();
  QString folder;
  if (word == QLatin1String("WORK")) {
    folder = settings.work.isEmpty() ? directory : settings.work;
  } else if (word == QLatin1String("PRIV")) {
    folder = settings.priv.isEmpty() ? directory : settings.priv;
  } else if (settings.aliases.contains(word)) {
    folder = settings.aliases.value(word);
  } else {
    return Status::error(Status::Code::NotFound,
                         QStringLiteral("The alias %1 is not known here").arg(match.captured()));
  }
  return QbePlace{folder, name.mid(match.capturedLength()).trimmed()};
}

QString fileIn(const QString& folder, const QString& name) {
  const QDir dir(folder);
  const QString wanted = QFileInfo(name).suffix().isEmpty() ? name + QStringLiteral(".DB") : name;
  for (const QString& entry : dir.entryList(QDir::Files)) {
    if (entry.compare(wanted, Qt::CaseInsensitive) == 0) return dir.filePath(entry);
  }
  return {};
}

}  // namespace host::query
