#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "host/windows/table_structure.h"
#include "host/windows/table_writing.h"
#include "paradox/foreign_table.h"
#include "paradox/status.h"

namespace host {

// What a restructure would do to the table's data, found by reading every
// row once before anything is written.
struct RestructureCheck {
  QStringList losses;      // values cut or dropped, files not kept; the user is asked first
  QString keyProblem;      // why the new key cannot hold the rows; nothing is then saved
  QStringList cannotHold;  // text the new code page lacks; nothing is then saved
};

Result<RestructureCheck> checkRestructure(const QString& path, ForeignTable& source,
                                          const NewTableSpec& next,
                                          const QList<EditedField>& fields);

// Copies every row of `source` (the table at `path`, opened with `options`)
// into the structure `next`, whose fields take their values from
// `fields[i].origin` (new fields start empty, shortened text is cut), writes
// it beside the old table and swaps it in only when the whole copy succeeded
// and reads back. A Paradox table keeps its level, header, password, stored
// text, secondary indexes and validity checks as far as the new structure
// allows (checkRestructure lists what it does not). The old table is kept in
// a backup folder, which is answered.
Result<QString> restructureTable(const QString& path, ForeignTable& source,
                                 const NewTableSpec& next, const QList<EditedField>& fields,
                                 const ForeignOpenOptions& options = {});

}  // namespace host
