#include "paradox/foreign_table.h"

#include <QFileInfo>

#include "host/tables/dbase/dbase_table.h"
#include "host/tables/sqlite_foreign_table.h"
#include "paradox/paradox_table.h"

namespace host {

Result<std::unique_ptr<ForeignTable>> ForeignTable::open(const QString& path,
                                                         const ForeignOpenOptions& options) {
  const QFileInfo info(path);
  if (!info.exists())
    return Status::error(Status::Code::NotFound,
                         QStringLiteral("The table %1 does not exist.").arg(path));
  if (looksLikeSqliteTable(path)) return openSqliteForeignTable(path);
  auto table = paradox::ParadoxTable::open(path, options);
  // A dBASE table is no damaged Paradox one.
  if (!table && table.status().code() == Status::Code::Damaged && looksLikeDbaseTable(path))
    return openDbaseTable(path, options);
  if (!table) return table.status();
  return std::unique_ptr<ForeignTable>(std::move(table.value()));
}

}  // namespace host
