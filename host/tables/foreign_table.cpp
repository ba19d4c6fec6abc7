#include "paradox/foreign_table.h"

#include <QFile>
#include <QFileInfo>

#include "host/tables/dbase/dbase_table.h"
#include "host/tables/sqlite_foreign_table.h"
#include "paradox/paradox_format.h"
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

bool beginsAsTable(const QString& path) {
  if (looksLikeSqliteTable(path) || looksLikeDbaseTable(path)) return true;
  constexpr int kTypeAt = 0x04;
  constexpr int kVersionAt = 0x39;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = file.read(kVersionAt + 1);
  if (head.size() <= kVersionAt) return false;
  const auto type = quint8(head[kTypeAt]);
  return (type == paradox::kKeyedTable || type == paradox::kUnkeyedTable) &&
         !paradox::versionName(quint8(head[kVersionAt])).isEmpty();
}

}  // namespace host
