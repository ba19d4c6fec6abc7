#include "host/windows/table_repair.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "host/export/leftover_files.h"
#include "host/windows/table_family.h"

namespace host {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("TableRepair", text); }

}  // namespace

Result<std::unique_ptr<PendingRepair>> prepareRepair(const QString& path, const QString& password) {
  const QFileInfo table(path);
  auto pending = std::make_unique<PendingRepair>(
      table.absoluteDir().filePath(leftoverName(QStringLiteral("repair-XXXXXX"))));
  if (!pending->scratch.isValid()) {
    return Status::error(Status::Code::IoError,
                         tr("No room for the repaired table can be made in %1: %2")
                             .arg(table.absolutePath(), pending->scratch.errorString()));
  }
  paradox::RepairOptions options;
  options.output = pending->scratch.path();
  options.password = password;
  auto repaired = paradox::repairTable(path, options);
  if (!repaired) return repaired.status();
  pending->report = std::move(repaired).value();
  return pending;
}

Result<QString> swapInRepair(const QString& path, PendingRepair& repair) {
  return swapInTable(path, repair.scratch.path());
}

}  // namespace host
