#pragma once

#include <QString>

#include "paradox/block_chain.h"
#include "paradox/foreign_table.h"
#include "paradox/paradox_rewrite.h"
#include "paradox/status.h"

namespace host::paradox {

class ParadoxTable;

// Makes `change` to the table at `path` (read as `source`) in the few
// blocks it touches, journalled (see writeInPlace), when it can: a row's
// values changed where the row stays in its block and order, a row put into
// a block with room for it, a row taken from a block that keeps others.
// The header's record count, the primary index's entries for the block,
// the .MB's blocks for the blobs that change (see BlobPost) and the
// secondary indexes' few blocks (see secondaryWrites) follow. A .MB of
// another layout, a block that fills or empties, an index that does not
// match the blocks: all that answers false, untouched, for the whole table
// to be written anew. The
// caller holds the post lock and has checked the row against what the user
// read. `where`, when given, is the block that holds the changed row, as
// found already.
Result<bool> postInBlocks(const QString& path, const ForeignOpenOptions& options,
                          ParadoxTable& source, const RowChange& change,
                          const BlockChain::Span* where = nullptr);

// Makes the changes of `changes` from the first, each an update whose row
// stays in its block with its key, blobs and AutoInc as they are, in one
// journalled write of the blocks the rows lie in (see writeInPlace), all or
// nothing: up to the first that cannot be made so, that meets a row no
// longer as it expected, or whose block would take the journal past half
// its most. With `whole`, every change or none. Answers how many were made:
// none, untouched, when the table has secondary indexes. The rest are to
// be posted one by one. The caller holds the post lock.
Result<qint64> postUpdatesInBlocks(const QString& path, const ForeignOpenOptions& options,
                                   ParadoxTable& source, const QList<RowChange>& changes,
                                   bool whole);

}  // namespace host::paradox
