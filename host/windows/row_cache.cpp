#include "host/windows/row_cache.h"

#include <algorithm>

namespace host {

RowCache::RowCache(Reader reader, qint64 rowCount, int blockRows, int maxBlocks)
    : m_reader(std::move(reader)),
      m_rowCount(rowCount),
      m_blockRows(std::max(1, blockRows)),
      m_maxBlocks(std::max(1, maxBlocks)) {}

const Result<QVariantList>& RowCache::row(qint64 index) {
  static const Result<QVariantList> kOutside(
      Status::error(Status::Code::Invalid, QStringLiteral("No such row")));
  if (index < 0 || index >= m_rowCount) return kOutside;
  Block& found = block(index / m_blockRows);
  return found.rows[int(index % m_blockRows)];
}

void RowCache::clear() {
  m_blocks.clear();
  m_ages.clear();
}

RowCache::Block& RowCache::block(qint64 number) {
  auto found = m_blocks.find(number);
  if (found != m_blocks.end()) {
    m_ages.splice(m_ages.begin(), m_ages, found->second.age);
    return found->second;
  }
  if (int(m_blocks.size()) >= m_maxBlocks) {
    m_blocks.erase(m_ages.back());
    m_ages.pop_back();
  }
  Block fresh;
  const qint64 first = number * m_blockRows;
  const qint64 last = std::min(m_rowCount, first + m_blockRows);
  fresh.rows.reserve(int(last - first));
  for (qint64 i = first; i < last; ++i) fresh.rows.append(m_reader(i));
  // A row the reader refused just now (asked while it was still reading
  // another) is asked for again next time, not kept.
  const bool busy = std::any_of(fresh.rows.begin(), fresh.rows.end(), [](const auto& row) {
    return !row && row.status().code() == Status::Code::Pending;
  });
  if (busy) {
    m_passing = std::move(fresh);
    return m_passing;
  }
  m_ages.push_front(number);
  fresh.age = m_ages.begin();
  return m_blocks.emplace(number, std::move(fresh)).first->second;
}

}  // namespace host
