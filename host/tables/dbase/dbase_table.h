#pragma once

#include <QString>
#include <memory>

#include "paradox/foreign_table.h"

namespace host {

// True when the file starts as a dBASE or FoxPro table (.DBF) does: a known
// version byte and a header of plausible sizes.
bool looksLikeDbaseTable(const QString& path);

// Opens a dBASE III, IV, 5, 7, FoxPro or Visual FoxPro table read-only.
// Records marked deleted are left out unless `options.withDeleted`; memos
// are read whole from the .DBT or .FPT beside it. Text is read in
// `options.codePage`, else the code page the language driver names, else
// the one a .CPG file beside it names. Only the records the file holds
// whole are read; the notice says when the header claims more.
Result<std::unique_ptr<ForeignTable>> openDbaseTable(const QString& path,
                                                     const ForeignOpenOptions& options = {});

}  // namespace host
