#pragma once

#include <QString>
#include <memory>

#include "host/export/export_target.h"

// What the workbook module hands the host: one function that makes an XLSX
// target, got through the module's one C symbol.
namespace host::exporting {

using XlsxTargetMaker = Result<std::unique_ptr<ExportTarget>> (*)(const QString& destination,
                                                                 const OutputRules& rules);

inline constexpr char kXlsxModuleFile[] = "libvardeck_xlsx.so";
inline constexpr char kXlsxMakerSymbol[] = "vardeck_xlsx_target_maker";

}  // namespace host::exporting
