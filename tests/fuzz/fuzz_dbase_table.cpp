// A dBASE or FoxPro table and its memo file, as dbase_seed.h lays them out,
// opened with and without its deleted records and read whole.
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstddef>
#include <cstdint>

#include "host/tables/dbase/dbase_table.h"

namespace {

void writeFile(const QString& path, const char* bytes, qsizetype size) {
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const auto* bytes = reinterpret_cast<const char*>(data);
  const qsizetype tableSize = qMin<qsizetype>(qFromLittleEndian<quint16>(data), qsizetype(size) - 2);
  static QTemporaryDir dir;
  const QString table = dir.filePath(QStringLiteral("fuzz.dbf"));
  writeFile(table, bytes + 2, tableSize);
  // The memo file's name follows the table's flavour, as a real one's does.
  const bool fox = tableSize > 0 && (quint8(bytes[2]) == 0xF5 || (quint8(bytes[2]) & 0xF0) == 0x30);
  QFile::remove(dir.filePath(QStringLiteral("fuzz.dbt")));
  QFile::remove(dir.filePath(QStringLiteral("fuzz.fpt")));
  writeFile(dir.filePath(fox ? QStringLiteral("fuzz.fpt") : QStringLiteral("fuzz.dbt")),
            bytes + 2 + tableSize, qsizetype(size) - 2 - tableSize);
  for (const bool withDeleted : {false, true}) {
    host::ForeignOpenOptions options;
    options.withDeleted = withDeleted;
    auto opened = host::openDbaseTable(table, options);
    if (!opened) continue;
    for (qint64 row = 0; row < (*opened)->rowCount(); ++row) (void)(*opened)->row(row);
  }
  return 0;
}
