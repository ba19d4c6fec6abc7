#pragma once

#include <QList>

#include "host/query/qbe_file.h"

namespace host::query {

// The questions a query of several tables asks: the rows its example
// elements link, a row of each table, each a query of its own whose answers
// go together (the rows of one table are alternatives, as in a query of one
// table). A query of one table, or with one row per table, is one question.
// Rows that do not pair up, a row of each table linked, are refused as
// unrelated questions, naming the line.
Result<QList<QbeQuery>> questionsOf(const QbeQuery& query);

}  // namespace host::query
