#pragma once

#include <QHash>
#include <QString>

#include "host/status.h"

namespace host::query {

// What a saved query takes from where it runs: the values of its `~`
// variables and the folders its aliases stand for.
struct QbeSettings {
  // ~NAME's value, by the name in upper case without the tilde.
  QHash<QString, QString> variables;
  // :WORK:, the query's own folder when empty; :PRIV:, the user's private
  // folder (the query's own when empty); other aliases by the name in upper
  // case without colons.
  QString work;
  QString priv;
  QHash<QString, QString> aliases;
};

// The folder `name`'s alias stands for (`directory`, the query's own, when
// it names none), and the name after it. NotFound for an alias not known.
struct QbePlace {
  QString folder;
  QString name;
};
Result<QbePlace> placeOf(const QString& name, const QString& directory,
                         const QbeSettings& settings);

// The file `name` names in `folder`, whatever its case; `.DB` is taken for a
// name without an extension. Empty when there is none.
QString fileIn(const QString& folder, const QString& name);

}  // namespace host::query
