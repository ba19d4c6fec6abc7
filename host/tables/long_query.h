#pragma once

#include <QtGlobal>

namespace host {

// Told, now and then, of a query on a file of someone else's that is still
// running, so the user can wait for it or stop it; one for the process.
class LongQueryWatch {
 public:
  virtual ~LongQueryWatch() = default;
  // Answers false to stop the query, `elapsedMs` after it began.
  virtual bool carryOn(qint64 elapsedMs) = 0;
  // The query that carryOn() was told of has ended, however it ended.
  virtual void ended() = 0;
};

// Installs `watch` (null: none) and answers the one it replaces. The watch
// is asked only on the thread that installed it; without one, a query is
// stopped past a fixed budget.
LongQueryWatch* setLongQueryWatch(LongQueryWatch* watch);
LongQueryWatch* longQueryWatch();

}  // namespace host
