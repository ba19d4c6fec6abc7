// A blob pointer as a record holds it (the first 10 bytes), an encryption
// flag (the next byte) and the .MB file it points into (the rest). The
// pointer is then put in a table's record beside that .MB, which is
// verified and repaired.
#include <cstddef>
#include <cstdint>

#include "paradox/byte_source.h"
#include "paradox/paradox_format.h"
#include "paradox/src/blob_file.h"
#include "tests/fuzz/fuzz_verify_repair.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace host::paradox;
  if (size < 11) return 0;
  const auto* bytes = reinterpret_cast<const char*>(data);
  const quint32 key = (data[10] & 1) ? 0x0A25E09Au : 0;
  BlobFile blobs(memorySource(QByteArray(bytes + 11, qsizetype(size - 11))),
                 QStringLiteral("fuzz.mb"), key);
  (void)blobs.read(bytes, 10);
  (void)inlineBlob(bytes, 10);

  static const QByteArray table = madeTable(false);
  QByteArray withPointer = table;
  const int pointer = le16(table.constData() + 2) + kBlockHeaderSize + 4 + 10;
  withPointer.replace(pointer, 10, QByteArray(bytes, 10));
  verifyAndRepair(withPointer, QByteArray(bytes + 11, qsizetype(size - 11)));
  return 0;
}
