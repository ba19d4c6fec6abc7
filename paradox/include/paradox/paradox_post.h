#pragma once

#include <QString>

#include "paradox/foreign_table.h"
#include "paradox/paradox_rewrite.h"
#include "paradox/status.h"

namespace host::paradox {

// Makes one change to the rows of the Paradox table at `path` (opened with
// `options`), all or nothing even when the process is killed or the machine
// stops in the middle. A change that stays within a few blocks is written in
// them, their old contents journalled first (see postInBlocks); any other
// writes the whole table family anew into a folder beside it, made durable,
// named in a journal beside the table, and only then put in place of the
// old files one by one. A journal of blocks found later is put back; one of
// a rewrite is finished; a folder found without one is what an interrupted
// post left before it could change anything, and goes. What the table keeps (level,
// code page, password, indexes, validity checks) the post keeps too. A key
// that another row holds is refused with KeyViolation; a row changed by
// someone else since `change.expected` was read with Refused ("the row was
// changed by another user", the row's values now named); a full disk with
// IoError; the table then stays as it was. Posts from any number of windows
// and processes take turns on a lock beside the table, so none is lost.
Status postChange(const QString& path, const ForeignOpenOptions& options, const RowChange& change);

// The same for a caller that holds the table's PostLock and has recovered
// what an interrupted post left (recoverPostHeld).
Status postChangeHeld(const QString& path, const ForeignOpenOptions& options,
                      const RowChange& change);

// Updates to the table at `path` made as one post, all or nothing, in one
// journalled write of the blocks the rows lie in, from the first change up
// to one whose row cannot stay in its block with its key and blobs or
// whose block would make the write too large (with `whole`: every change
// or none). Answers how many were made; the rest are to be posted one by
// one. The caller holds the PostLock and has recovered.
Result<qint64> postUpdatesHeld(const QString& path, const ForeignOpenOptions& options,
                               const QList<RowChange>& changes, bool whole);

// recoverInterruptedPost for a caller that holds the PostLock.
Result<bool> recoverPostHeld(const QString& path);

// The journal a rewrite of the table at `path` keeps beside it while it
// lasts, there or not.
QString postJournalPath(const QString& path);

// Undoes or finishes a post that a crash interrupted after its journal was
// made, or clears what one left before that. Safe to run whenever: it waits
// for a post in flight; answers whether there was anything to do.
Result<bool> recoverInterruptedPost(const QString& path);

}  // namespace host::paradox
