// A .PX primary index: read its whole tree, then verify a keyed table that
// has it for its index.
#include <cstddef>
#include <cstdint>

#include "paradox/byte_source.h"
#include "paradox/src/primary_index.h"
#include "tests/fuzz/fuzz_verify_repair.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace host::paradox;
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  auto source = memorySource(bytes);
  (void)readPrimaryIndex(*source, QStringLiteral("fuzz.px"));
  static const QByteArray table = madeTable(true);
  verifyWithIndex(table, bytes);
  return 0;
}
