#include "paradox/src/block_buffers.h"

#include <utility>

namespace host::paradox {

QByteArray BlockBuffers::take(QByteArray& bytes) {
  QByteArray kept;
  if (m_headsOnly) {
    if (m_spare.empty()) return QByteArray(m_blockSize, Qt::Uninitialized);
    kept = std::move(m_spare.back());
  } else {
    std::swap(kept, bytes);
    if (m_spare.empty()) return kept;
    bytes = std::move(m_spare.back());
  }
  m_spare.pop_back();
  return kept;
}

void BlockBuffers::giveBack(std::vector<QByteArray>& buffers) {
  for (QByteArray& bytes : buffers) m_spare.push_back(std::move(bytes));
  buffers.clear();
}

}  // namespace host::paradox
