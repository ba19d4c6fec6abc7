#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "paradox/paradox_writer.h"
#include "paradox/status.h"
#include "paradox/table_def.h"

namespace host::paradox {

class ParadoxTable;

// One change to a table's rows: a row inserted, a row (by its index as the
// table is read) given new values, or a row deleted. Values are in the
// table's structure, as TableCursor answers them.
struct RowChange {
  enum class Kind { None, Insert, Update, Delete };
  Kind kind = Kind::None;
  qint64 row = -1;
  QVariantList values;
  // For an update or a delete: the row as it was when the user began to
  // change it; a row that no longer reads so was changed by someone else.
  // Empty: not checked.
  QVariantList expected;
};

// A new structure for a Paradox table and where each field's values come
// from: `origins[i]` is the field of the old table that new field i takes
// its values from, -1 for a new, empty field. `change` is applied to the
// rows on the way.
struct RewritePlan {
  TableDef def;
  QList<int> origins;
  int codePage = 0;  // the new table's code page; 0: the one its text is read in
  // Whether the header is to name that code page even when the text stays
  // in it; otherwise it keeps the one it named (none stays none).
  bool recordCodePage = false;
  QString level;     // "3.0" ... "7.x"; empty: the old table's
  RowChange change;
  // Blob values the new blob file has no room for (WriteOptions) are left
  // blank and told, rather than refusing the rewrite.
  qint64 mostBlobBytes = kMostBlobFileBytes;
  bool leaveOutBlobsPastLimit = false;
};

// The fields of one row (by its place among the source's rows) whose blob
// values a rewrite left blank.
struct LeftOutValues {
  qint64 row = 0;
  QStringList fields;
};

// The plan that keeps a table's structure as it is.
RewritePlan samePlan(const TableDef& def);

// What a rewrite cannot keep, found before anything is written.
struct RewriteCheck {
  // Values and names the new code page lacks: the rewrite is refused while
  // there are any.
  QStringList cannotHold;
  // Family files that will not be carried over (secondary indexes whose
  // fields are gone, validity checks that no longer fit): the user is asked.
  QStringList notKept;
};

// Why each secondary index of the table at `path` that a rewrite of `plan`
// cannot rebuild is not kept; empty when every one is.
QStringList secondaryIndexesNotKept(const QString& path, ParadoxTable& source,
                                    const RewritePlan& plan);

// Reads every row of `source` (the table at `path`) once.
Result<RewriteCheck> checkRewrite(const QString& path, ParadoxTable& source,
                                  const RewritePlan& plan);

// Writes the table family of `plan` into the folder `dir` under the old
// file names: the .DB at the old table's level with its header's sort order,
// flags and password kept, its .MB and .PX, every secondary index (.Xnn/.Ynn,
// .XGn/.YGn) whose fields are still there, rebuilt in the format of the old
// one, and the .VAL when it still fits. Unchanged text keeps its stored bytes
// when the code page stays. Answers the names of the files written.
Result<QStringList> rewriteTable(const QString& path, ParadoxTable& source, const RewritePlan& plan,
                                 const QString& dir, QList<LeftOutValues>* leftOut = nullptr);

}  // namespace host::paradox
