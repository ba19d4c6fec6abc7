#pragma once

#include <sqlite3.h>

#include <QHash>
#include <QString>
#include <QStringList>

#include "paradox/status.h"

namespace cli {

// Writes the rows of `statement` (stepped not yet) as the Paradox table at
// `path`, as a saved query's answer is written (see writeAnswerRows), never
// over one of `inputs`. A column read straight from an attached table
// (`attached`: each table's name in the statement, in lower case, and its
// file) keeps that field's type, size and values; any other is typed by its
// declared type, else by its first value: whole numbers as Long, other
// numbers as Number, bytes as Binary, text as Alpha 255. The table takes
// the level and code page of the first attached table a column comes from.
host::Status writeParadoxAnswer(sqlite3* db, sqlite3_stmt* statement,
                                const QHash<QString, QString>& attached, const QString& path,
                                const QStringList& inputs);

}  // namespace cli
