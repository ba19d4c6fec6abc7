#include "host/tables/dbase/dbase_memo_writer.h"

#include <unistd.h>

#include <QFileInfo>
#include <QtEndian>

namespace host::dbase {

namespace {

constexpr int kHeaderBytes = 512;
constexpr quint32 kMostBlocks = 0xFFFFFFFFU;

}  // namespace

MemoWriter::MemoWriter(const QString& path, MemoLayout layout, int blockSize)
    : m_file(path), m_layout(layout), m_blockSize(qMax(1, blockSize)) {
  // The header takes the first 512 bytes, whatever the block size.
  m_next = quint32((kHeaderBytes + m_blockSize - 1) / m_blockSize);
}

Status MemoWriter::failed() const {
  return Status::error(Status::Code::IoError,
                       QStringLiteral("%1 cannot be written: %2")
                           .arg(QFileInfo(m_file).fileName(), m_file.errorString()));
}

Status MemoWriter::open() {
  if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return failed();
  const QByteArray header(qint64(m_next) * m_blockSize, '\0');
  return m_file.write(header) == header.size() ? Status::ok() : failed();
}

Result<quint32> MemoWriter::add(const QByteArray& value, char fieldType) {
  const QByteArray stored = memoBlocks(m_layout, m_blockSize, value, fieldType);
  const qint64 blocks = stored.size() / m_blockSize;
  if (qint64(m_next) + blocks > kMostBlocks)
    return Status::error(Status::Code::IoError,
                         QStringLiteral("%1 would hold more blocks than a memo file can number")
                             .arg(QFileInfo(m_file).fileName()));
  if (m_file.write(stored) != stored.size()) return failed();
  const quint32 block = m_next;
  m_next += quint32(blocks);
  return block;
}

Status MemoWriter::finish() {
  QByteArray head(8, '\0');
  if (m_layout == MemoLayout::Typed) {
    qToBigEndian<quint32>(m_next, head.data());
    qToBigEndian<quint16>(quint16(m_blockSize), head.data() + 6);
  } else {
    qToLittleEndian<quint32>(m_next, head.data());
  }
  if (!m_file.seek(0) || m_file.write(head) != head.size()) return failed();
  if (m_layout == MemoLayout::LengthPrefixed) {
    QByteArray size(2, '\0');
    qToLittleEndian<quint16>(quint16(m_blockSize), size.data());
    if (!m_file.seek(20) || m_file.write(size) != size.size()) return failed();
  }
  if (!m_file.flush() || ::fsync(m_file.handle()) != 0) return failed();
  m_file.close();
  return Status::ok();
}

}  // namespace host::dbase
