#pragma once

#include <QList>
#include <QStringList>

#include "paradox/table_def.h"

namespace host::paradox {

// The secondary indexes of the Paradox table at `tablePath` (the .Xnn and
// .XGn files beside it, any case), each as the names of its fields in order.
// An index file that cannot be read, or names a field `def` lacks, is left
// out: the table reads the same without it.
QList<QStringList> secondaryIndexes(const QString& tablePath, const TableDef& def);

}  // namespace host::paradox
