#include "host/tables/view/row_map.h"

#include <QDir>

namespace host {

namespace {

constexpr int kBufferedRows = 64 * 1024;
const qint64 kEmpty[1] = {0};

}  // namespace

RowMap::Writer::Writer()
    : m_file(std::make_unique<QTemporaryFile>(QDir::tempPath() +
                                              QStringLiteral("/vardeck-rows-XXXXXX"))) {
  if (!m_file->open())
    m_status = Status::error(
        Status::Code::IoError,
        QStringLiteral("Cannot make a temporary file: %1").arg(m_file->errorString()));
  m_buffer.reserve(kBufferedRows);
}

Status RowMap::Writer::add(qint64 row) {
  m_buffer.append(row);
  ++m_count;
  return m_buffer.size() >= kBufferedRows ? flush() : Status::ok();
}

Status RowMap::Writer::flush() {
  if (!m_status) return m_status;
  const qint64 bytes = qint64(m_buffer.size() * sizeof(qint64));
  if (m_file->write(reinterpret_cast<const char*>(m_buffer.constData()), bytes) != bytes)
    m_status = Status::error(
        Status::Code::IoError,
        QStringLiteral("Cannot write a temporary file: %1").arg(m_file->errorString()));
  m_buffer.clear();
  return m_status;
}

Result<std::shared_ptr<const RowMap>> RowMap::Writer::finish() {
  if (Status flushed = flush(); !flushed) return flushed;
  if (!m_file->flush())
    return Status::error(Status::Code::IoError, QStringLiteral("Cannot write a temporary file"));
  std::shared_ptr<RowMap> map(new RowMap);
  map->m_count = m_count;
  map->m_rows = kEmpty;
  if (m_count > 0) {
    uchar* mapped = m_file->map(0, m_count * qint64(sizeof(qint64)));
    if (!mapped)
      return Status::error(
          Status::Code::IoError,
          QStringLiteral("Cannot map a temporary file: %1").arg(m_file->errorString()));
    map->m_rows = reinterpret_cast<const qint64*>(mapped);
  }
  map->m_file = std::move(m_file);
  return std::shared_ptr<const RowMap>(std::move(map));
}

}  // namespace host
