#include "host/query/spilled_rows.h"

#include <QDataStream>
#include <QDir>
#include <algorithm>
#include <cstring>

#include "host/export/leftover_files.h"

namespace host::query {

namespace {

// What is written or read at once: less for rows given little memory, as
// the parts of a join are, many of them open together.
constexpr qint64 kLeastBuffer = qint64(1) << 16;
constexpr qint64 kMostBuffer = qint64(1) << 20;
constexpr qint64 kJumpRead = 4096;
// Rows between the places kept: a row read out of order is found by
// skipping at most these from the last place before it.
constexpr qint64 kRowsApart = 32;

Status fileFailed(const QString& what, const QFile& file) {
  return Status::error(Status::Code::IoError, QStringLiteral("Cannot %1 a temporary file: %2")
                                                  .arg(what, file.errorString()));
}

}  // namespace

qint64 bytesOf(const QVariantList& row) {
  qint64 bytes = 48 + 16 * row.size();
  for (const QVariant& v : row) {
    if (v.metaType().id() == QMetaType::QString) bytes += 32 + 2 * qint64(v.toString().size());
    if (v.metaType().id() == QMetaType::QByteArray) bytes += 32 + v.toByteArray().size();
  }
  return bytes;
}

SpilledRows::SpilledRows(TableDef def, ForeignTableInfo info, qint64 memoryBudget)
    : m_def(std::move(def)),
      m_info(std::move(info)),
      m_budget(memoryBudget),
      m_buffer(std::clamp(memoryBudget, kLeastBuffer, kMostBuffer)) {}

Status SpilledRows::append(const QVariantList& row) {
  ++m_count;
  m_info.rows = m_count;
  if (!m_file) {
    m_held << row;
    m_heldBytes += bytesOf(row);
    return m_heldBytes > m_budget ? spill() : Status::ok();
  }
  // Each row its length and its bytes; every kRowsApart-th row's place kept.
  if ((m_count - 1) % kRowsApart == 0) m_marks << m_written + m_pending.size();
  const qsizetype lengthAt = m_pending.size();
  m_pending.append(sizeof(quint32), '\0');
  {
    QDataStream out(&m_pending, QIODevice::WriteOnly | QIODevice::Append);
    out << row;
  }
  const quint32 length = quint32(m_pending.size() - lengthAt - qsizetype(sizeof(quint32)));
  std::memcpy(m_pending.data() + lengthAt, &length, sizeof length);
  return m_pending.size() >= m_buffer ? writePending() : Status::ok();
}

Status SpilledRows::spill() {
  m_file = std::make_unique<QTemporaryFile>(QDir(QDir::tempPath())
                                                .filePath(leftoverName(QStringLiteral("rows-XXXXXX"))));
  if (!m_file->open()) return fileFailed(QStringLiteral("make"), *m_file);
  const QList<QVariantList> held = std::exchange(m_held, {});
  m_heldBytes = 0;
  m_count -= held.size();
  for (const QVariantList& row : held)
    if (Status added = append(row); !added) return added;
  return Status::ok();
}

Status SpilledRows::writePending() {
  if (!m_pending.isEmpty() && m_file->write(m_pending) != m_pending.size())
    return fileFailed(QStringLiteral("write"), *m_file);
  m_written += m_pending.size();
  m_pending.clear();
  return Status::ok();
}

Status SpilledRows::finish() {
  if (!m_file) return Status::ok();
  if (Status written = writePending(); !written) return written;
  return m_file->flush() ? Status::ok() : fileFailed(QStringLiteral("write"), *m_file);
}

Status SpilledRows::readAt(qint64 at, qint64 count, bool inOrder) {
  if (at >= m_windowAt && at + count <= m_windowAt + m_window.size()) return Status::ok();
  if (!m_file->seek(at)) return fileFailed(QStringLiteral("read"), *m_file);
  // Rows read in order take the file a window at a time; a jump, a page.
  m_window = m_file->read(std::max(inOrder ? m_buffer : kJumpRead, count));
  m_windowAt = at;
  return m_window.size() >= count ? Status::ok() : fileFailed(QStringLiteral("read"), *m_file);
}

Result<QVariantList> SpilledRows::row(qint64 index) {
  if (index < 0 || index >= m_count)
    return Status::error(Status::Code::Invalid, QStringLiteral("No row %1").arg(index + 1));
  if (!m_file) return m_held[index];
  const bool inOrder = index == m_next;
  if (!inOrder && !(index > m_next && index / kRowsApart == m_next / kRowsApart)) {
    m_next = index / kRowsApart * kRowsApart;
    m_nextAt = m_marks[m_next / kRowsApart];
  }
  quint32 length = 0;
  for (;; ++m_next) {
    if (Status read = readAt(m_nextAt, sizeof length, inOrder); !read) return read;
    std::memcpy(&length, m_window.constData() + (m_nextAt - m_windowAt), sizeof length);
    if (m_next == index) break;
    m_nextAt += qint64(sizeof length) + length;
  }
  const qint64 at = m_nextAt + qint64(sizeof length);
  if (Status read = readAt(at, length, inOrder); !read) return read;
  QDataStream in(QByteArray::fromRawData(m_window.constData() + (at - m_windowAt), length));
  QVariantList values;
  in >> values;
  if (in.status() != QDataStream::Ok)
    return Status::error(Status::Code::IoError, QStringLiteral("A temporary file reads back wrong"));
  ++m_next;
  m_nextAt = at + length;
  return values;
}

}  // namespace host::query
