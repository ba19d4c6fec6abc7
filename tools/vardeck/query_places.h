#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>

#include "host/query/qbe_settings.h"
#include "paradox/status.h"

namespace cli {

// NAME=VALUE, the name in upper case without its leading `~` or colons.
bool splitAssignment(const QString& text, QString* name, QString* value);

// The options that say where a saved query's aliases lead, for the commands
// that write an answer where a query names it: --work DIR, --priv DIR and
// --alias NAME=DIR.
struct PlaceOptions {
  QCommandLineOption work{QStringLiteral("work"),
                          QStringLiteral(":WORK:, the query's folder unless given."),
                          QStringLiteral("DIR")};
  QCommandLineOption priv{QStringLiteral("priv"),
                          QStringLiteral(":PRIV:, the user's private folder unless given."),
                          QStringLiteral("DIR")};
  QCommandLineOption alias{QStringLiteral("alias"),
                           QStringLiteral("The folder the alias :NAME: stands for."),
                           QStringLiteral("NAME=DIR")};

  void addTo(QCommandLineParser& parser) const { parser.addOptions({work, priv, alias}); }
  // The user's own places (userQbeSettings) with what the options give;
  // Invalid, saying what to write, for one that does not read.
  host::Result<host::query::QbeSettings> settings(const QCommandLineParser& parser) const;
};

}  // namespace cli
