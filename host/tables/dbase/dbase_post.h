#pragma once

#include <QString>

#include "paradox/foreign_table.h"
#include "paradox/paradox_rewrite.h"
#include "paradox/status.h"

namespace host::dbase {

// Why the dBASE table at `path` cannot be edited here: an index file
// beside it that the posts would leave out of date, a field this writer
// cannot keep, or a table that does not read; empty when it can.
QString whyNotEditable(const QString& path, const ForeignOpenOptions& options);

// Makes one change to the rows of the dBASE table at `path` (its records
// marked deleted not counted among them), all or nothing even when the
// process is killed or the machine stops: the old bytes of what it changes
// go first into a journal beside the table (writeInPlace), under the post
// lock every writer of the table takes. An update rewrites its record; an
// insert appends one and counts it in the header; a delete marks the
// record deleted, as dBASE does, until the table is packed. A memo that
// changes goes into blocks appended to the memo file, the header's next
// free block moved past them. A row changed by someone else since
// `change.expected` was read is refused, naming what it holds now.
Status postChange(const QString& path, const ForeignOpenOptions& options,
                  const paradox::RowChange& change);

}  // namespace host::dbase
