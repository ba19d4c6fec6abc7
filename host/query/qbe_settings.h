#pragma once

#include <QHash>
#include <QString>

#include "paradox/status.h"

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
  // The bytes a join, its summaries and its answer hold in memory before
  // they go on to temporary files.
  qint64 memoryBudget = qint64(128) << 20;
};

// The user's own :PRIV: (a folder under the user's data folder) and the aliases of the user's alias
// file (see aliasFilePath), for a query run by the user. Damaged, naming the line, for an alias
// file that does not read.
Result<QbeSettings> userQbeSettings();

// The user's alias file: lines of NAME=FOLDER (a folder not absolute is
// taken from the file's own), blank lines and lines beginning with # left
// out. It is `vardeck/aliases` in the user's configuration folder.
QString aliasFilePath();
Result<QHash<QString, QString>> readAliasFile(const QString& path);

// The folder `name`'s alias stands for (`directory`, the query's own, when
// it names none), and the name after it. NotFound for an alias not known.
struct QbePlace {
  QString folder;
  QString name;
};
Result<QbePlace> placeOf(const QString& name, const QString& directory,
                         const QbeSettings& settings);

// The file `name` names in `folder`, whatever its case (as written, where
// it is there); `.DB` is taken for a name without an extension. Empty when
// there is none.
QString fileIn(const QString& folder, const QString& name);

}  // namespace host::query
