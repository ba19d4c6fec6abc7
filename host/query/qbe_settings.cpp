#include "host/query/qbe_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace host::query {

Result<QbePlace> placeOf(const QString& name, const QString& directory,
                         const QbeSettings& settings) {
  static const QRegularExpression alias(QStringLiteral("^:([A-Za-z0-9_$ -]+):"));
  if (!name.startsWith(QLatin1Char(':'))) return QbePlace{directory, name};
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

QString aliasFilePath() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
      .filePath(QStringLiteral("vardeck/aliases"));
}

Result<QHash<QString, QString>> readAliasFile(const QString& path) {
  QHash<QString, QString> aliases;
  QFile file(path);
  if (!file.exists()) return aliases;
  if (!file.open(QIODevice::ReadOnly))
    return Status::error(Status::Code::IoError,
                         QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
  static const QRegularExpression line(
      QStringLiteral("^\\s*:?([A-Za-z0-9_$ -]+?):?\\s*=\\s*(.+?)\\s*$"));
  const QStringList lines = QString::fromUtf8(file.read(1 << 20)).split(QLatin1Char('\n'));
  const QDir base = QFileInfo(path).absoluteDir();
  for (int i = 0; i < lines.size(); ++i) {
    const QString text = lines[i].trimmed();
    if (text.isEmpty() || text.startsWith(QLatin1Char('#'))) continue;
    const auto m = line.match(text);
    if (!m.hasMatch())
      return Status::error(
          Status::Code::Damaged,
          QStringLiteral("%1, line %2: an alias is NAME=FOLDER").arg(path).arg(i + 1));
    aliases.insert(m.captured(1).toUpper(), base.absoluteFilePath(m.captured(2)));
  }
  return aliases;
}

Result<QbeSettings> userQbeSettings() {
  QbeSettings settings;
  auto aliases = readAliasFile(aliasFilePath());
  if (!aliases) return aliases.status();
  settings.aliases = *aliases;
  settings.priv = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                      .filePath(QStringLiteral("vardeck/priv"));
  return settings;
}

QString fileIn(const QString& folder, const QString& name) {
  const QDir dir(folder);
  const QString wanted = QFileInfo(name).suffix().isEmpty() ? name + QStringLiteral(".DB") : name;
  // The name as written costs one look; a folder is listed only for
  // another case of it.
  if (QFileInfo(dir.filePath(wanted)).isFile()) return dir.filePath(wanted);
  for (const QString& entry : dir.entryList(QDir::Files)) {
    if (entry.compare(wanted, Qt::CaseInsensitive) == 0) return dir.filePath(entry);
  }
  return {};
}

}  // namespace host::query
