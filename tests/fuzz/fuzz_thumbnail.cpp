// The bytes of a graphic field: decode them as a table window's thumbnail.
#include <cstddef>
#include <cstdint>

#include "host/windows/cell_preview.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const QImage image = host::decodeThumbnail(bytes, 48);
  if (!image.isNull() && image.height() > 48) __builtin_trap();
  return 0;
}
