#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

#include "paradox/byte_source.h"
#include "paradox/status.h"

namespace host::paradox {

// The .MB file beside a table: memo, binary and graphic values too long for
// their record. Reads only the block a value lives in: a single-blob block
// (type 2) or a block shared by up to 64 small blobs (type 3).
class BlobFile {
 public:
  // `key` is the table's encryption key (0 for none); the .MB is encrypted
  // with the table.
  BlobFile(std::unique_ptr<ByteSource> source, QString fileName, quint32 key);

  // The value that the record's blob field `field` (its leader and the ten
  // byte pointer at its end) refers to. Damaged, naming the file, when the
  // pointer leads nowhere sensible.
  Result<QByteArray> read(const char* field, int fieldSize);

 private:
  bool readPlain(qint64 offset, qint64 length, QByteArray& out);
  Status damaged(const QString& why) const;

  std::unique_ptr<ByteSource> m_source;
  QString m_fileName;
  quint32 m_key;
};

// The kinds of .MB block, by their first byte.
constexpr quint8 kSingleBlock = 2;  // one value's, over as many blocks as it needs
constexpr quint8 kSharedBlock = 3;  // up to 64 small values'
constexpr quint8 kFreeBlock = 4;

// The ten-byte pointer a blob field ends with: the .MB block its value lives
// in, the slot there (0xFF in a block of its own) and the value's length.
struct BlobPointer {
  qint64 block = 0;
  int slot = 0;
  qint64 length = 0;
};
BlobPointer blobPointer(const char* field, int fieldSize);

// What a blob field's record part says by itself: NULL, the whole value (when
// it fits in the record), or neither (the value lives in the .MB).
struct InlineBlob {
  bool null = false;
  bool inRecord = false;
  QByteArray bytes;
};
InlineBlob inlineBlob(const char* field, int fieldSize);

}  // namespace host::paradox
