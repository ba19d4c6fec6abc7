#include "paradox/src/blob_post.h"

#include <QFileInfo>
#include <algorithm>
#include <cstring>

#include "paradox/paradox_crypt.h"
#include "paradox/paradox_format.h"
#include "paradox/paradox_table.h"
#include "paradox/src/blob_file.h"

namespace host::paradox {

namespace {

constexpr int kSlotSize = 5;  // start / 16, units of 16, modification number, length % 16
// Where pxlib packs the values of a shared block from: the first unit of 16
// after the slots.
constexpr int kFirstUnit = (kSharedBlobHeader + kBlobSlots * kSlotSize + 15) / 16;
// Values up to this long share blocks, as the .MB's header says.
constexpr int kMostShared = 0x800;
// A pointer keeps the block's offset in its upper 24 bits.
constexpr qint64 kMostOffset = 0xFFFFFF00ll;
// The old bytes of blocks written over go into the journal, which stays
// small; a larger value is appended, which the journal undoes by length.
constexpr int kMostReusedBlocks = 64;

}  // namespace

BlobPost::BlobPost(QString path, std::unique_ptr<ByteSource> source, qint64 size, quint32 key)
    : m_path(std::move(path)), m_source(std::move(source)), m_key(key), m_size(size), m_end(size) {}

std::optional<BlobPost> BlobPost::open(const QString& tablePath, quint32 key) {
  const QString path = blobFilePath(tablePath);
  if (path.isEmpty()) return std::nullopt;
  auto source = openFileSource(path);
  if (!source) return std::nullopt;
  const qint64 size = (*source)->size();
  QByteArray head;
  // The header block as every maker writes it, unencrypted: one block, 4 KB
  // blocks.
  if (size < kBlobBlockSize || size % kBlobBlockSize != 0 || size > kMostOffset ||
      !(*source)->readInto(0, 0x11, head) || head[0] != 0 || le16(head.constData() + 1) != 1 ||
      le16(head.constData() + 0x0B) != kBlobBlockSize || quint8(head[0x10]) != 16)
    return std::nullopt;
  return BlobPost(QFileInfo(path).absoluteFilePath(), std::move(*source), size, key);
}

std::optional<QByteArray> BlobPost::block(qint64 offset) const {
  if (auto it = m_blocks.find(offset); it != m_blocks.end()) return it->second.left(kBlobBlockSize);
  QByteArray bytes;
  if (offset + kBlobBlockSize > m_size || !m_source->readInto(offset, kBlobBlockSize, bytes))
    return std::nullopt;
  if (m_key != 0) decryptBlobChunks(bytes.data(), kBlobBlockSize, m_key);
  return bytes;
}

// The record's field for a value of `bytes` at `where` (a block's offset
// and its slot) with modification number `modification`.
void BlobPost::point(char* field, int fieldSize, const QByteArray& bytes, quint32 where,
                     quint16 modification) {
  const int leader = fieldSize - kBlobPointerSize;
  std::memset(field, 0, size_t(fieldSize));
  std::memcpy(field, bytes.constData(), size_t(qMin<qsizetype>(leader, bytes.size())));
  char* pointer = field + leader;
  putLe32(pointer, where);
  putLe32(pointer + 4, quint32(bytes.size()));
  putLe16(pointer + 8, modification);
  m_puts.push_back({QByteArray(field, fieldSize), bytes});
}

// Into a block shared by small values that the post packed, when it has a
// free slot and room.
bool BlobPost::putShared(const QByteArray& bytes, char* field, int fieldSize) {
  const int units = int((bytes.size() + 15) / 16);
  for (auto& [offset, room] : m_shared) {
    QByteArray& block = m_blocks[offset];
    int slot = 0;
    while (slot < kBlobSlots && block[kSharedBlobHeader + slot * kSlotSize] != 0) ++slot;
    if (slot == kBlobSlots || (room.next + units) * 16 > kBlobBlockSize) continue;
    char* entry = block.data() + kSharedBlobHeader + slot * kSlotSize;
    entry[0] = char(room.next);
    entry[1] = char(units);
    putLe16(entry + 2, room.modification);
    entry[4] = char(bytes.size() - (units - 1) * 16);
    std::memcpy(block.data() + room.next * 16, bytes.constData(), size_t(bytes.size()));
    room.next += units;
    point(field, fieldSize, bytes, quint32(offset) | quint32(slot), room.modification);
    return true;
  }
  return false;
}

bool BlobPost::put(const QByteArray& bytes, char* field, int fieldSize) {
  const qint64 needed = (kSingleBlobHeader + bytes.size() + kBlobBlockSize - 1) / kBlobBlockSize;
  if (fieldSize < kBlobPointerSize || bytes.isEmpty() || needed > 0xFFFF) return false;
  if (bytes.size() <= kMostShared && putShared(bytes, field, fieldSize)) return true;
  Run run{m_end, int(needed), 1};
  auto reused = std::find_if(m_freed.begin(), m_freed.end(), [&](const Run& r) {
    return r.blocks >= needed && r.blocks <= kMostReusedBlocks;
  });
  if (reused != m_freed.end()) {
    // The value's blocks keep their count; the number tells the new value
    // from the old one that lived there.
    run = {reused->offset, reused->blocks, quint16(reused->modification % 0xFFFF + 1)};
    m_freed.erase(reused);
  } else if (m_end + needed * kBlobBlockSize > kMostOffset) {
    return false;
  } else {
    m_end += needed * kBlobBlockSize;
  }
  QByteArray blocks(qsizetype(run.blocks) * kBlobBlockSize, '\0');
  blocks[0] = char(kSingleBlock);
  putLe16(blocks.data() + 1, quint16(run.blocks));
  putLe32(blocks.data() + 3, quint32(bytes.size()));
  putLe16(blocks.data() + 7, run.modification);
  std::memcpy(blocks.data() + kSingleBlobHeader, bytes.constData(), size_t(bytes.size()));
  m_blocks[run.offset] = blocks;
  point(field, fieldSize, bytes, quint32(run.offset) | 0xFF, run.modification);
  return true;
}

bool BlobPost::release(const char* field, int fieldSize) {
  const InlineBlob in = inlineBlob(field, fieldSize);
  if (in.null || in.inRecord) return true;
  const auto [offset, slot, length] = blobPointer(field, fieldSize);
  if (offset == 0 || offset % kBlobBlockSize != 0) return false;
  auto bytes = block(offset);
  if (!bytes) return false;
  const quint8 type = quint8(bytes->at(0));
  if (type == kSharedBlock) return releaseShared(offset, *bytes, slot, length);
  const int blocks = le16(bytes->constData() + 1);
  if (type != kSingleBlock || slot != 0xFF || le32(bytes->constData() + 3) != quint32(length) ||
      kSingleBlobHeader + length > qint64(blocks) * kBlobBlockSize ||
      offset + qint64(blocks) * kBlobBlockSize > m_size)
    return false;
  (*bytes)[0] = char(kFreeBlock);
  m_freed.push_back({offset, blocks, quint16(le16(bytes->constData() + 7))});
  m_blocks[offset] = *bytes;
  return true;
}

// Clears the slot and packs what the others hold from the first unit after
// the slots, the last slot's first, as pxlib does.
bool BlobPost::releaseShared(qint64 offset, QByteArray bytes, int slot, qint64 length) {
  if (slot >= kBlobSlots) return false;
  char* table = bytes.data() + kSharedBlobHeader;
  const char* mine = table + slot * kSlotSize;
  const int units = quint8(mine[1]);
  if (quint8(mine[0]) == 0 || units == 0 || qint64(units - 1) * 16 + quint8(mine[4]) != length)
    return false;
  const quint16 modification = quint16(le16(mine + 2) % 0xFFFF + 1);
  std::memset(table + slot * kSlotSize, 0, kSlotSize);
  QByteArray packed = bytes;
  std::memset(packed.data() + kFirstUnit * 16, 0, size_t(kBlobBlockSize - kFirstUnit * 16));
  int next = kFirstUnit;
  for (int i = kBlobSlots - 1; i >= 0; --i) {
    char* entry = packed.data() + kSharedBlobHeader + i * kSlotSize;
    const int start = quint8(entry[0]), size = quint8(entry[1]);
    if (start == 0) continue;
    if (start < kFirstUnit || (start + size) * 16 > kBlobBlockSize ||
        (next + size) * 16 > kBlobBlockSize)
      return false;
    std::memcpy(packed.data() + next * 16, bytes.constData() + start * 16, size_t(size) * 16);
    entry[0] = char(next);
    next += size;
  }
  m_blocks[offset] = packed;
  SharedRoom& room = m_shared[offset];
  room = {next, qMax(room.modification, modification)};
  return true;
}

void BlobPost::writes(QList<BlockWrite>& out) const {
  // What grows the file goes in one range from its old end.
  BlockWrite grown{m_path, m_size, {}};
  for (const auto& [offset, plain] : m_blocks) {
    QByteArray bytes = plain;
    if (m_key != 0) encryptBlobChunks(bytes.data(), int(bytes.size()), m_key);
    if (offset < m_size)
      out << BlockWrite{m_path, offset, bytes};
    else
      grown.bytes += bytes;
  }
  if (!grown.bytes.isEmpty()) out << grown;
}

Status BlobPost::check() const {
  auto source = openFileSource(m_path);
  if (!source) return source.status();
  const QString name = QFileInfo(m_path).fileName();
  if ((*source)->size() != m_end)
    return Status::error(Status::Code::IoError, QStringLiteral("%1 has another size.").arg(name));
  BlobFile file(std::move(*source), name, m_key);
  for (const Put& put : m_puts) {
    auto value = file.read(put.field.constData(), int(put.field.size()));
    if (!value) return value.status();
    if (*value != put.bytes)
      return Status::error(Status::Code::IoError,
                           QStringLiteral("A value in %1 reads back otherwise.").arg(name));
  }
  return Status::ok();
}

}  // namespace host::paradox
