#pragma once

#include <QString>
#include <memory>

#include "paradox/foreign_table.h"

namespace host {

// True when the file starts as a dBASE table (.DBF) does: a version byte,
// a header of 32-byte field descriptors closed by 0x0D, and records that
// fit the file.
bool looksLikeDbaseTable(const QString& path);

// Opens a dBASE table read-only through shapelib's DBF access; memo fields
// (kept in a .DBT) show as text of their block numbers. Text is read in the
// code page the table's language driver names, or `options.codePage`.
Result<std::unique_ptr<ForeignTable>> openDbaseTable(const QString& path,
                                                     const ForeignOpenOptions& options = {});

}  // namespace host
