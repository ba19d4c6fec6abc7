#include "host/windows/table_pack.h"

#include <unistd.h>

#include <QDir>
#include <QFileInfo>

#include "host/tables/dbase/dbase_file.h"
#include "host/tables/dbase/dbase_repair.h"
#include "host/windows/table_family.h"
#include "paradox/block_journal.h"
#include "paradox/post_lock.h"

namespace host {

Result<QString> packDbaseTable(const QString& path, const ForeignOpenOptions& options) {
  const QFileInfo table(path);
  const paradox::PostLock lock(path);
  if (!lock.held())
    return Status::error(Status::Code::IoError,
                         QStringLiteral("%1 cannot be locked to pack it.").arg(table.fileName()));
  if (auto undone = paradox::undoInterruptedWrite(path); !undone) return undone.status();
  ForeignOpenOptions readOptions = options;
  readOptions.withDeleted = true;
  auto opened = dbase::DbaseFile::open(path, readOptions);
  if (!opened) return opened.status();

  const QString scratch = table.absoluteDir().filePath(
      QStringLiteral(".%1.pack-%2").arg(table.fileName()).arg(::getpid()));
  if (!QDir().mkdir(scratch))
    return Status::error(Status::Code::IoError,
                         QStringLiteral("No room for the packed table can be made beside %1.")
                             .arg(table.fileName()));
  auto copied =
      dbase::writeSoundCopy(**opened, path, QDir(scratch).filePath(table.fileName()), true);
  opened->reset();
  Result<QString> backup = Status::error(Status::Code::Damaged, QString());
  if (!copied) {
    backup = copied.status();
  } else if (copied->changed > 0) {
    backup = Status::error(Status::Code::Damaged,
                           QStringLiteral("%1 holds values that cannot be read; repair it before "
                                          "packing it, so that nothing but what was deleted is "
                                          "lost.")
                               .arg(table.fileName()));
  } else {
    backup = swapInTable(path, scratch);
  }
  QDir(scratch).removeRecursively();
  return backup;
}

}  // namespace host
