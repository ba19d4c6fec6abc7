#pragma once

#include <memory>

#include "host/export/export_target.h"

// The targets behind openTarget(), one file each.
namespace host::exporting {

std::unique_ptr<ExportTarget> makeCsvTarget(const QString& destination, bool oneTable,
                                            const CsvOptions& options, const OutputRules& rules);
std::unique_ptr<ExportTarget> makeJsonTarget(const QString& destination, bool oneTable,
                                             const OutputRules& rules);
Result<std::unique_ptr<ExportTarget>> makeSqliteTarget(const QString& destination,
                                                       const OutputRules& rules);
Result<std::unique_ptr<ExportTarget>> makeXlsxTarget(const QString& destination,
                                                     const OutputRules& rules);

}  // namespace host::exporting
