#pragma once

#include <QString>

#include "paradox/foreign_table.h"
#include "paradox/status.h"

namespace host {

// Packs the dBASE table at `path` as dBASE's PACK does: the records marked
// deleted are removed for good, and the memos only they held. The packed
// table is written beside it, checked, and put in its place under the post
// lock; the table as it was goes into a dated backup folder beside it,
// which is answered. A table with values that cannot be read is refused:
// it is repaired first, so that packing loses nothing but what was deleted.
Result<QString> packDbaseTable(const QString& path, const ForeignOpenOptions& options);

}  // namespace host
