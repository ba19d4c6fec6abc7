#include "host/forms/frame_rows.h"

#include <algorithm>

namespace host {

namespace {

constexpr std::size_t kCachedPages = 8;

}  // namespace

void FrameRows::reset(int pageRows, const QList<int>& fields) {
  m_pageRows = std::max(1, pageRows);
  m_fields = fields;
  m_pages.clear();
  m_known = 0;
  m_exact = !m_cursor.isOpen();
}

const QList<QVariantList>* FrameRows::page(qint64 number) {
  if (auto cached = m_pages.find(number); cached != m_pages.end()) return &cached->second;
  if (!m_cursor.isOpen()) return nullptr;
  const qint64 start = number * m_pageRows;
  Result<QList<QVariantList>> rows = m_cursor.rangeRows(start, m_pageRows, m_fields);
  if (!rows) return nullptr;
  const qint64 size = rows->size();
  if (size == m_pageRows) {
    m_known = std::max(m_known, start + size);
  } else if (size > 0 || start <= m_known) {
    // A short page ends the range.
    m_known = start + size;
    m_exact = true;
  }
  if (m_pages.size() >= kCachedPages) m_pages.clear();
  return &m_pages.emplace(number, std::move(*rows)).first->second;
}

bool FrameRows::has(qint64 index) {
  if (index < 0) return false;
  if (index < m_known) return true;
  if (m_exact) return false;
  page(index / m_pageRows);
  if (index < m_known || m_exact) return index < m_known;
  return index < count();
}

qint64 FrameRows::count() {
  if (!m_exact && m_cursor.isOpen()) {
    if (Result<qint64> counted = m_cursor.rangeCount()) {
      m_known = *counted;
      m_exact = true;
    }
  }
  return m_known;
}

qint64 FrameRows::clamp(qint64 index) {
  if (!has(0)) return -1;
  index = std::max<qint64>(index, 0);
  return has(index) ? index : count() - 1;
}

const QVariantList* FrameRows::row(qint64 index) {
  if (!has(index)) return nullptr;
  const QList<QVariantList>* rows = page(index / m_pageRows);
  const qint64 offset = index % m_pageRows;
  return rows && offset < rows->size() ? &rows->at(offset) : nullptr;
}

}  // namespace host
