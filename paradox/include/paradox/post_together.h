#pragma once

#include <QList>
#include <QString>
#include <functional>

#include "paradox/foreign_table.h"
#include "paradox/paradox_rewrite.h"
#include "paradox/status.h"

namespace host::paradox {

// The changes one task makes to one table: rows by their index as the
// table reads before any of them (each update and delete naming the row's
// values then as `expected`).
struct TableChanges {
  QString path;
  ForeignOpenOptions options;
  QList<RowChange> changes;
};

// Makes the changes to every table all or nothing together, even when the
// process is killed or the machine stops in the middle. Each table's post
// lock is held throughout (taken in the order of the tables' paths); each
// table's family is copied beside it, and a mark naming every table is
// made, before anything changes; each change then goes through the table's
// own post (keys, indexes and blob file kept), and each table is read back
// whole. Only when all is done does the mark go: from that moment the
// changes are made. A failure before puts every table back as it was; a
// crash before leaves the copies and the mark for the next post, opening
// or recovery of each table, which puts that table back (see
// recoverInterruptedPost). KeyViolation and the other refusals of a post
// name the table and the row.
Status postTogether(const QList<TableChanges>& tables);

// For the recovery of one table whose PostLock the caller holds: puts the
// table back as it was before changes made together with others that did
// not reach their end, or clears what changes that did left. Answers
// whether there was anything to do.
Result<bool> finishTogetherHeld(const QString& path);

// Whether changes made together left anything beside the table at `path`.
bool leftByTogether(const QString& path);

// For tests: called before each step of postTogether with the step's
// number from 0; answering false stops there as a killed process would.
void setTogetherStepHook(std::function<bool(int step)> hook);

}  // namespace host::paradox
