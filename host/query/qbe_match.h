#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include "host/query/qbe_plan.h"

namespace host::query {

// Whether a comparison of -1, 0 or 1 meets `op`.
int compareOp(Op op, int c);

// Whether `values` (a row of one table) meets `row`, binding its example
// elements into `elements`; compares with elements bound elsewhere wait.
bool rowMeets(const RowSpec& row, const QVariantList& values, const TableDef& def,
              Elements& elements, const QSet<QString>& boundHere);

// One text for a list of values, as a key that groups or joins them.
QString keyText(const QList<QVariant>& values);

}  // namespace host::query
