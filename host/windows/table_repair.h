#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "paradox/paradox_repair.h"
#include "paradox/status.h"

namespace host {

// A repaired table written in a scratch folder beside the damaged one,
// under its name, waiting for the user to put it in place; the folder goes
// with it when it is not.
struct PendingRepair {
  QTemporaryDir scratch;
  paradox::RepairReport report;

  explicit PendingRepair(const QString& pattern) : scratch(pattern) {}
};

// Repairs the Paradox table at `path` (protected by `password`, when it is)
// into a scratch folder beside it. Nothing beside the table is touched.
Result<std::unique_ptr<PendingRepair>> prepareRepair(const QString& path, const QString& password);

// Puts the repaired table in place of the damaged one, which is kept in a
// dated backup folder (answered), as a restructure does.
Result<QString> swapInRepair(const QString& path, PendingRepair& repair);

}  // namespace host
