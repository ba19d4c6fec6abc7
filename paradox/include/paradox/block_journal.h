#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

#include "paradox/status.h"

namespace host::paradox {

// New bytes for one range of a file of a table's family (the .DB, .PX ...),
// the file named by its path beside the table.
struct BlockWrite {
  QString file;
  qint64 offset = 0;
  QByteArray bytes;
};

// The most a journal of old bytes holds: a recovery takes a larger one for
// no journal of a post, so a write whose old bytes come to more is refused
// (Unsupported) before anything is written.
constexpr qint64 kMostJournalBytes = 64 * 1024 * 1024;

// Writes `writes` into the files of the table at `path` in place, all or
// nothing even when the process is killed or the machine stops: the old
// bytes of every range go first into a journal beside the table, made
// durable with its folder; then the new bytes are written and made durable,
// read back and handed to `check`; only then is the journal cleared (its
// file stays beside the table, as the post lock's does). A failure at
// any step (check's too) puts the old bytes back and is answered.
// The caller holds the table's post lock.
Status writeInPlace(const QString& path, const QList<BlockWrite>& writes,
                    const std::function<Status()>& check);

// Puts back the old bytes a journalled write that was interrupted left in
// its journal. A journal cut short was left before anything was written and
// goes. Answers whether there was one. The caller holds the post lock.
Result<bool> undoInterruptedWrite(const QString& path);

// The journal's file beside the table at `path`, there or not.
QString writeJournalPath(const QString& path);

// Whether the table at `path` has the journal of an interrupted write.
bool hasWriteJournal(const QString& path);

// For tests: the moments of a journalled write, and a hook asked at each
// whether to go on, to stop there as a killed process would, or to fail as
// a failing disk would. No hook: always go on.
enum class WriteStep { JournalHalfWritten, JournalMade, FirstRangeHalfWritten, RangesWritten };
enum class StepAnswer { GoOn, Stop, Fail };
void setWriteStepHook(std::function<StepAnswer(WriteStep)> hook);

}  // namespace host::paradox
