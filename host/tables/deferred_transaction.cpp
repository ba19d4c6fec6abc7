#include "host/tables/deferred_transaction.h"

namespace host {

DeferredTransaction::DeferredTransaction(std::function<Status()> check)
    : m_check(std::move(check)) {}

Status DeferredTransaction::begin() {
  if (!m_failure) return m_failure;
  if (m_transaction) return Status::ok();
  m_transaction.emplace();
  Status begun = m_transaction->status();
  if (begun && m_check) begun = m_check();
  if (!begun) {
    m_transaction.reset();
    m_failure = begun;
  }
  return begun;
}

void DeferredTransaction::notePost(const Status& posted) {
  if (m_failure && !posted) m_failure = posted;
}

Status DeferredTransaction::commit() {
  if (!m_failure) return m_failure;
  if (!m_transaction) return Status::ok();
  return m_transaction->commit();
}

}  // namespace host
