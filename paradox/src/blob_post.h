#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "paradox/byte_source.h"
#include "paradox/block_journal.h"
#include "paradox/status.h"

namespace host::paradox {

// The .MB beside a table as a post in place changes it, a few blocks at a
// time, for the same journal as the table's blocks. A new value takes the
// blocks an old value of the post gave up when it fits there, else blocks
// of its own appended at the end, laid out as the writer lays them; a
// small one a free slot of a block shared by small values that the post
// packed. An old value's blocks are marked free (type 4, their count kept);
// its slot in a shared block is cleared and the others packed, as pxlib
// frees them. The header keeps no list of free blocks that is publicly
// described, so blocks freed by earlier posts are not looked for.
class BlobPost {
 public:
  // The .MB of the table at `tablePath`, encrypted with the table's `key`
  // (0 for none); nothing when there is none, or its header or size is not
  // one a post knows how to grow.
  static std::optional<BlobPost> open(const QString& tablePath, quint32 key);

  // `bytes` (as the .MB keeps them, see storedBlob) into the record's blob
  // field `field` of `fieldSize` bytes: its leader, length and pointer.
  // False when the file would grow past what a pointer reaches.
  bool put(const QByteArray& bytes, char* field, int fieldSize);
  // Gives up the value the record's field points to; true and nothing done
  // for a value held in the record. False, nothing done, when the pointer
  // does not lead to a value that adds up.
  bool release(const char* field, int fieldSize);

  bool changed() const { return !m_blocks.empty(); }
  void writes(QList<BlockWrite>& out) const;
  // Whether the file, as written, reads every value put as it was meant.
  Status check() const;

 private:
  BlobPost(QString path, std::unique_ptr<ByteSource> source, qint64 size, quint32 key);
  // The first 4 KB block at `offset` as the post leaves it so far.
  std::optional<QByteArray> block(qint64 offset) const;
  bool releaseShared(qint64 offset, QByteArray block, int slot, qint64 length);
  bool putShared(const QByteArray& bytes, char* field, int fieldSize);
  void point(char* field, int fieldSize, const QByteArray& bytes, quint32 where,
             quint16 modification);

  struct Run {
    qint64 offset;
    int blocks;
    quint16 modification;
  };
  // A shared block the post packed: its first free unit of 16, and the
  // modification number a value put there takes.
  struct SharedRoom {
    int next = 0;
    quint16 modification = 0;
  };
  struct Put {
    QByteArray field;
    QByteArray bytes;
  };

  QString m_path;
  std::unique_ptr<ByteSource> m_source;
  quint32 m_key = 0;
  qint64 m_size = 0;                      // as the file was
  qint64 m_end = 0;                       // with the blocks appended
  std::map<qint64, QByteArray> m_blocks;  // plain bytes the post writes, by offset
  std::vector<Run> m_freed;
  std::map<qint64, SharedRoom> m_shared;
  std::vector<Put> m_puts;
};

}  // namespace host::paradox
