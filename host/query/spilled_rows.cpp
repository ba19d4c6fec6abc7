#include "host/query/spilled_rows.h"

#include <QDataStream>
#include <QDir>

#include "host/export/leftover_files.h"

namespace host::query {

namespace {

constexpr qsizetype kWriteBuffer = 1 << 20;
constexpr qint64 kReadWindow = 1 << 20;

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
    : m_def(std::move(def)), m_info(std::move(info)), m_budget(memoryBudget) {}

Status SpilledRows::append(const QVariantList& row) {
  ++m_count;
  m_info.rows = m_count;
  if (!m_file) {
    m_held << row;
    m_heldBytes += bytesOf(row);
    return m_heldBytes > m_budget ? spill() : Status::ok();
  }
  QDataStream out(&m_pending, QIODevice::WriteOnly | QIODevice::Append);
  out << row;
  m_offsets << m_written + m_pending.size();
  return m_pending.size() >= kWriteBuffer ? writePending() : Status::ok();
}

Status SpilledRows::spill() {
  m_file = std::make_unique<QTemporaryFile>(QDir(QDir::tempPath())
                                                .filePath(leftoverName(QStringLiteral("rows-XXXXXX"))));
  if (!m_file->open()) return fileFailed(QStringLiteral("make"), *m_file);
  m_offsets = {0};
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

Result<QVariantList> SpilledRows::row(qint64 index) {
  if (index < 0 || index >= m_count)
    return Status::error(Status::Code::Invalid, QStringLiteral("No row %1").arg(index + 1));
  if (!m_file) return m_held[index];
  const qint64 from = m_offsets[index];
  const qint64 to = m_offsets[index + 1];
  if (m_windowAt < 0 || from < m_windowAt || to > m_windowAt + m_window.size()) {
    // Rows read in order take the file a window at a time; others alone.
    const bool inOrder = from == m_windowAt + m_window.size();
    if (!m_file->seek(from)) return fileFailed(QStringLiteral("read"), *m_file);
    m_window = m_file->read(inOrder ? std::max(kReadWindow, to - from) : to - from);
    m_windowAt = from;
    if (m_window.size() < to - from) return fileFailed(QStringLiteral("read"), *m_file);
  }
  QDataStream in(QByteArray::fromRawData(m_window.constData() + (from - m_windowAt),
                                         qsizetype(to - from)));
  QVariantList values;
  in >> values;
  if (in.status() != QDataStream::Ok)
    return Status::error(Status::Code::IoError, QStringLiteral("A temporary file reads back wrong"));
  return values;
}

}  // namespace host::query
