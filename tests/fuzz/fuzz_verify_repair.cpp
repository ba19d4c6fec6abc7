#include "tests/fuzz/fuzz_verify_repair.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include "paradox/paradox_repair.h"
#include "paradox/paradox_verify.h"
#include "paradox/paradox_writer.h"

namespace {

void put(const QString& path, const QByteArray& bytes) {
  QFile::remove(path);
  if (bytes.isEmpty()) return;
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

bool verifyInMemory(const QByteArray& table, const QByteArray& blobs, const QByteArray& primary) {
  using namespace host::paradox;
  TableSources sources;
  sources.tableName = QStringLiteral("fuzz.db");
  sources.table = memorySource(table);
  if (!blobs.isEmpty()) sources.blobs = memorySource(blobs);
  if (!primary.isEmpty()) sources.primary = memorySource(primary);
  return verifyTable(sources).readable;
}

}  // namespace

void verifyWithIndex(const QByteArray& table, const QByteArray& primary) {
  (void)verifyInMemory(table, {}, primary);
}

void verifyAndRepair(const QByteArray& table, const QByteArray& blobs) {
  using namespace host::paradox;
  // What the verifier cannot read the repair refuses at the same place.
  if (!verifyInMemory(table, blobs, {})) return;
  // On a memory file system when there is one: a repair makes, renames and
  // removes several files for every input, which on a disk takes longer than
  // the rest of the work.
  static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                               ? QStringLiteral("/dev/shm/vardeck-fuzz-XXXXXX")
                               : QDir::tempPath() + QStringLiteral("/vardeck-fuzz-XXXXXX"));
  const QString path = dir.filePath(QStringLiteral("fuzz.db"));
  put(path, table);
  put(dir.filePath(QStringLiteral("fuzz.mb")), blobs);
  QDir out(dir.filePath(QStringLiteral("out")));
  out.removeRecursively();
  QDir().mkpath(out.path());
  RepairOptions options;
  options.output = out.path();
  auto repaired = repairTable(path, options);
  // The repair verifies what it wrote and refuses to answer a table that
  // is not sound; that refusal is as much a fault as an unsound answer.
  const bool unsound = repaired
                           ? !verifyTable(repaired->output).sound()
                           : repaired.status().message().contains(QLatin1String("does not verify"));
  if (unsound) {
    std::fprintf(stderr, "the repaired table is not sound: %s\n",
                 qPrintable(repaired ? verifyTable(repaired->output).summary()
                                     : repaired.status().message()));
    std::abort();
  }
}

QByteArray madeTable(bool keyed) {
  using host::FieldType;
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("made.db"));
  host::Status written;
  if (keyed) {
    QList<QVariantList> rows;
    for (int i = 0; i < 200; ++i) rows.append({i, QStringLiteral("row %1").arg(i)});
    written = host::paradox::writeTable(
        path, {"made.db", {{"Id", FieldType::Long, 0}, {"Name", FieldType::Alpha, 20}}, 1}, rows);
  } else {
    written = host::paradox::writeTable(
        path, {"made.db", {{"Id", FieldType::Long, 0}, {"Notes", FieldType::Memo, 10}}, 0},
        {{1, QString(QStringLiteral("x")).repeated(300)}});
  }
  QFile file(path);
  if (!written || !file.open(QIODevice::ReadOnly)) std::abort();
  return file.readAll();
}
