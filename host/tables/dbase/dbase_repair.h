#pragma once

#include "paradox/paradox_repair.h"

namespace host::dbase {

// Writes a new, sound dBASE or FoxPro table from the damaged one at
// `path`, never over it: beside it as NAME_REPAIRED.DBF unless
// `options.output` names a table path or a folder. Every record the file
// holds whole is written as it is stored, its deletion mark kept; a value
// that cannot be read is left blank and named; readable memos go into a
// new memo file laid out as the table's version lays them. The repaired
// table is checked before it is answered; a repair that fails leaves
// nothing behind.
Result<paradox::RepairReport> repairTable(const QString& path,
                                          const paradox::RepairOptions& options = {});

class DbaseFile;

// The copy repairTable writes, of `table` (opened from `source` with its
// deleted records) at `target`, which must not exist; records marked
// deleted are left out when `leaveOutDeleted`, as packing a table does.
Result<paradox::RepairReport> writeSoundCopy(DbaseFile& table, const QString& source,
                                             const QString& target, bool leaveOutDeleted);

}  // namespace host::dbase
