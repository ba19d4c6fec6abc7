#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include "paradox/foreign_table.h"

namespace host {

// What a table's files say about it, as labelled lines for the Information
// view and `vardeck info`: format and level, code page, sort order, block
// size, records, blocks, the next autoincrement value, encryption, key,
// secondary indexes, fields and validity checks.
using InformationLines = QList<QPair<QString, QString>>;
InformationLines tableInformation(const ForeignTable& table, const QString& path);

}  // namespace host
