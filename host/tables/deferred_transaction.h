#pragma once

#include <functional>
#include <optional>

#include "host/tables/cursor.h"
#include "paradox/status.h"

namespace host {

// A transaction that begins only when the first write it guards comes, so a
// dialog that stays open for minutes holds no lock meanwhile. `check` runs
// first inside it: it reads the state the write is about to change, and its
// failure refuses the write. Rolled back when it goes out of scope
// uncommitted; a rollback undoes the guarded writes with the rest.
class DeferredTransaction {
 public:
  explicit DeferredTransaction(std::function<Status()> check = {});
  DeferredTransaction(const DeferredTransaction&) = delete;
  DeferredTransaction& operator=(const DeferredTransaction&) = delete;

  // Begins (the first time) and runs the check; answers why a write must
  // not go ahead. A failure is kept: every later call answers it again.
  Status begin();
  bool begun() const { return m_transaction.has_value(); }

  // Notes the outcome of a guarded write, so the one who commits learns of
  // a write that failed although its writer reported nothing.
  void notePost(const Status& posted);
  // The first failure of begin, check or a guarded write.
  const Status& failure() const { return m_failure; }

  // Commits what was begun; with nothing begun there is nothing to commit.
  Status commit();
  // Undoes what was begun, at once (before a box is shown, say).
  void rollback() { m_transaction.reset(); }

 private:
  std::function<Status()> m_check;
  std::optional<Transaction> m_transaction;
  Status m_failure;
};

}  // namespace host
