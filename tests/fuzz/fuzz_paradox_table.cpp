// A .DB file: open it as the table window would, jump to its middle and end
// and read every row, then verify and repair it.
#include <cstddef>
#include <cstdint>

#include "paradox/byte_source.h"
#include "paradox/paradox_table.h"
#include "tests/fuzz/fuzz_verify_repair.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace host::paradox;
  host::ForeignOpenOptions options;
  options.password = QStringLiteral("123");
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  verifyAndRepair(bytes, {});
  auto table = ParadoxTable::open(memorySource(bytes), nullptr, QStringLiteral("fuzz.db"), options);
  if (!table) return 0;
  // Far jumps walk the chain reading many heads at once.
  (void)(*table)->row((*table)->rowCount() / 2);
  (void)(*table)->row((*table)->rowCount() - 1);
  const qint64 rows = qMin<qint64>((*table)->rowCount(), 5000);
  for (qint64 i = 0; i < rows; ++i) (void)(*table)->row(i);
  (void)(*table)->row(rows + 1);
  return 0;
}
