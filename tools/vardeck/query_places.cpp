#include "tools/vardeck/query_places.h"

#include <QFileInfo>

namespace cli {

bool splitAssignment(const QString& text, QString* name, QString* value) {
  const qsizetype equals = text.indexOf(QLatin1Char('='));
  if (equals <= 0) return false;
  *name = text.left(equals).trimmed().remove(QLatin1Char('~')).remove(QLatin1Char(':')).toUpper();
  *value = text.mid(equals + 1);
  return !name->isEmpty();
}

host::Result<host::query::QbeSettings> PlaceOptions::settings(
    const QCommandLineParser& parser) const {
  auto settings = host::query::userQbeSettings();
  if (!settings) return settings.status();
  for (const QString& assignment : parser.values(alias)) {
    QString name;
    QString folder;
    if (!splitAssignment(assignment, &name, &folder) || folder.isEmpty())
      return host::Status::error(host::Status::Code::Invalid,
                                 QStringLiteral("say --alias NAME=DIR, not \"%1\"").arg(assignment));
    settings->aliases.insert(name, QFileInfo(folder).absoluteFilePath());
  }
  if (parser.isSet(work)) settings->work = QFileInfo(parser.value(work)).absoluteFilePath();
  if (parser.isSet(priv)) settings->priv = QFileInfo(parser.value(priv)).absoluteFilePath();
  return settings;
}

}  // namespace cli
