#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

#include "host/tables/cursor.h"

// Appends one OBJTBL.DB row through `cursor` (which must be in edit mode)
// and answers the outcome of posting it.
host::Status appendObject(host::TableCursor& cursor, const QString& project, const QString& kind,
                          const QString& name);

// The values of `field` in every row of `tableName`'s current range, in order.
QStringList column(host::TableCursor& cursor, const QString& field);

// Opens `tableName` and answers every row's `field`, in table order.
QStringList tableColumn(const QString& tableName, const QString& field);

// engine_child on `dir` doing `what` (see engine_child.cpp), once it says it
// is ready; it is killed when the answer is dropped.
std::shared_ptr<void> anotherProcess(const QString& dir, const QStringList& what);
