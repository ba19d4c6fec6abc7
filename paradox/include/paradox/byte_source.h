#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

#include "paradox/status.h"

namespace host::paradox {

// Random access to the bytes of one file, so the reader can take only the
// header and the blocks a row needs, and fuzz targets can hand it memory.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual qint64 size() const = 0;
  // Fills `length` bytes from `offset`; false when they are not all there.
  virtual bool read(qint64 offset, char* buffer, qint64 length) = 0;
  // Whether read() may be called from several threads at once.
  virtual bool readsInParallel() const { return false; }

  // Resizes `out` to `length` and fills it from `offset`; false when out of range.
  bool readInto(qint64 offset, qint64 length, QByteArray& out);
};

// Opens `path` read-only. NotFound when it is missing, IoError when it cannot
// be read.
Result<std::unique_ptr<ByteSource>> openFileSource(const QString& path);

std::unique_ptr<ByteSource> memorySource(QByteArray bytes);

}  // namespace host::paradox
