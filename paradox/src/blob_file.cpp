#include "paradox/src/blob_file.h"

#include "paradox/paradox_crypt.h"
#include "paradox/paradox_format.h"

namespace host::paradox {

BlobPointer blobPointer(const char* field, int fieldSize) {
  const char* pointer = field + fieldSize - kBlobPointerSize;
  const quint32 where = le32(pointer);
  return {where & 0xFFFFFF00u, int(where & 0xFF), le32(pointer + 4)};
}

InlineBlob inlineBlob(const char* field, int fieldSize) {
  const int leader = fieldSize - kBlobPointerSize;
  const qint64 length = blobPointer(field, fieldSize).length;
  InlineBlob blob;
  if (length == 0) {
    blob.null = true;
    return blob;
  }
  if (length <= leader) {
    blob.inRecord = true;
    blob.bytes = QByteArray(field, int(length));
  }
  return blob;
}

BlobFile::BlobFile(std::unique_ptr<ByteSource> source, QString fileName, quint32 key)
    : m_source(std::move(source)), m_fileName(std::move(fileName)), m_key(key) {}

Status BlobFile::damaged(const QString& why) const {
  return Status::error(Status::Code::Damaged,
                       QStringLiteral("%1 is damaged: %2.").arg(m_fileName, why));
}

bool BlobFile::readPlain(qint64 offset, qint64 length, QByteArray& out) {
  if (m_key == 0) return m_source->readInto(offset, length, out);
  // Encrypted in 256-byte chunks: read the chunks around the range.
  const qint64 start = offset & ~qint64(255);
  const qint64 end = (offset + length + 255) & ~qint64(255);
  QByteArray chunks;
  if (end > m_source->size() || !m_source->readInto(start, end - start, chunks)) return false;
  decryptBlobChunks(chunks.data(), int(chunks.size()), m_key);
  out = chunks.mid(offset - start, length);
  return true;
}

Result<QByteArray> BlobFile::read(const char* field, int fieldSize) {
  const auto [block, slot, length] = blobPointer(field, fieldSize);
  if (block == 0 || block % kBlobBlockSize != 0 || block >= m_source->size())
    return damaged(QStringLiteral("a value points outside the file"));
  if (length > m_source->size()) return damaged(QStringLiteral("a value is longer than the file"));

  QByteArray head;
  if (!readPlain(block, kSharedBlobHeader, head))
    return damaged(QStringLiteral("a block is cut short"));
  const quint8 type = quint8(head[0]);
  QByteArray value;
  if (type == kSingleBlock) {
    if (slot != 0xFF) return damaged(QStringLiteral("a value points into a single-value block"));
    if (le32(head.constData() + 3) != quint32(length))
      return damaged(QStringLiteral("a value's length does not match its block"));
    const qint64 blocks = le16(head.constData() + 1);
    if (kSingleBlobHeader + length > blocks * kBlobBlockSize)
      return damaged(QStringLiteral("a value is longer than its blocks"));
    if (!readPlain(block + kSingleBlobHeader, length, value))
      return damaged(QStringLiteral("a value is cut short"));
  } else if (type == kSharedBlock) {
    if (slot >= kBlobSlots) return damaged(QStringLiteral("a value points past the block's slots"));
    QByteArray entry;
    if (!readPlain(block + kSharedBlobHeader + slot * 5, 5, entry))
      return damaged(QStringLiteral("a block is cut short"));
    const int start = quint8(entry[0]) * 16;
    const int units = quint8(entry[1]);
    const qint64 stored = units == 0 ? -1 : qint64(units - 1) * 16 + quint8(entry[4]);
    if (stored != length)
      return damaged(QStringLiteral("a value's length does not match its slot"));
    if (start < kSharedBlobHeader + kBlobSlots * 5 || start + length > kBlobBlockSize)
      return damaged(QStringLiteral("a value lies outside its block"));
    if (!readPlain(block + start, length, value))
      return damaged(QStringLiteral("a value is cut short"));
  } else {
    return damaged(QStringLiteral("a value points to a block of type %1").arg(type));
  }
  return value;
}

}  // namespace host::paradox
