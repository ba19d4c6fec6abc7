// Verify and repair of a keyed Paradox table of 1,000,000 rows, against what
// a user would compare them with, in the same run: verifying against
// reading every row through the table reader, and repairing against copying
// every row through the reader into the writer. Prints medians with their
// spread, the ratios, and the peak memory each adds.
//
//   bench_verify_repair [--rows N] [--runs N]
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "bench/builder/peak_memory.h"
#include "paradox/foreign_table.h"
#include "paradox/paradox_repair.h"
#include "paradox/paradox_verify.h"
#include "paradox/paradox_writer.h"

namespace {

const host::TableDef kTable{QStringLiteral("MILLION.DB"),
                            {{QStringLiteral("Id"), host::FieldType::Long, 0},
                             {QStringLiteral("Name"), host::FieldType::Alpha, 30},
                             {QStringLiteral("Since"), host::FieldType::Date, 0},
                             {QStringLiteral("Balance"), host::FieldType::Money, 0}},
                            1};

bool writeTable(const QString& path, int rows) {
  auto writer = host::paradox::TableWriter::create(path, kTable);
  if (!writer) return false;
  for (int i = 0; i < rows; ++i) {
    if (!(*writer)->append({i + 1, QStringLiteral("Customer number %1").arg(i + 1),
                            QDate(1990, 1, 1).addDays(i % 12000), (i % 100000) / 100.0}))
      return false;
  }
  return bool((*writer)->finish());
}

bool readEveryRow(const QString& path) {
  auto table = host::ForeignTable::open(path);
  if (!table) return false;
  for (qint64 i = 0; i < (*table)->rowCount(); ++i)
    if (!(*table)->row(i)) return false;
  return true;
}

bool copyEveryRow(const QString& path, const QString& copy) {
  auto table = host::ForeignTable::open(path);
  if (!table) return false;
  host::TableDef def = (*table)->definition();
  auto writer = host::paradox::TableWriter::create(copy, def);
  if (!writer) return false;
  for (qint64 i = 0; i < (*table)->rowCount(); ++i) {
    auto row = (*table)->row(i);
    if (!row || !(*writer)->append(*row)) return false;
  }
  return bool((*writer)->finish());
}

void removeTable(const QString& path) {
  QFile::remove(path);
  for (const char* suffix : {".px", ".PX", ".mb", ".MB"})
    QFile::remove(QFileInfo(path).absolutePath() + "/" + QFileInfo(path).completeBaseName() +
                  suffix);
}

struct Figure {
  std::vector<double> ms;
  long peakKiB = 0;
  double median() {
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
  }
};

// Runs `step` `runs` times, timing each run and keeping the highest peak.
bool measure(
    int runs, Figure& figure, const std::function<bool()>& step,
    const std::function<void()>& after = [] {}) {
  for (int run = 0; run < runs; ++run) {
    resetPeakResident();
    const long before = residentKiB();
    QElapsedTimer timer;
    timer.start();
    if (!step()) return false;
    figure.ms.push_back(timer.nsecsElapsed() / 1e6);
    figure.peakKiB = std::max(figure.peakKiB, peakResidentKiB() - before);
    after();
  }
  return true;
}

void print(const char* what, Figure& ours, const char* baseName, Figure& base, double goal) {
  const double m = ours.median(), b = base.median();
  std::printf(
      "%s: %.0f ms (%.0f-%.0f) against %s %.0f ms (%.0f-%.0f): ratio %.2f (goal %.1f); "
      "peak memory added %.1f MB against %.1f MB\n",
      what, m, ours.ms.front(), ours.ms.back(), baseName, b, base.ms.front(), base.ms.back(), m / b,
      goal, ours.peakKiB / 1024.0, base.peakKiB / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  int rows = 1'000'000;
  int runs = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--rows")) rows = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--runs")) runs = std::max(1, std::atoi(argv[i + 1]));
  }
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("MILLION.DB"));
  if (!writeTable(path, rows)) {
    std::fprintf(stderr, "The table could not be written\n");
    return 1;
  }
  std::printf("table: %d rows, %.1f MB; medians of %d runs, with the fastest and slowest\n", rows,
              QFileInfo(path).size() / 1048576.0, runs);

  const QString out = dir.filePath(QStringLiteral("OUT.DB"));
  Figure read, verify, copy, repair;
  bool ok = measure(runs, read, [&] { return readEveryRow(path); }) &&
            measure(runs, verify, [&] { return host::paradox::verifyTable(path).sound(); }) &&
            measure(
                runs, copy, [&] { return copyEveryRow(path, out); }, [&] { removeTable(out); });
  host::paradox::RepairOptions options;
  options.output = out;
  ok = ok && measure(
                 runs, repair,
                 [&] {
                   auto repaired = host::paradox::repairTable(path, options);
                   return repaired && repaired->whole == rows;
                 },
                 [&] { removeTable(out); });
  if (!ok) {
    std::fprintf(stderr, "A step failed\n");
    return 1;
  }
  print("verify", verify, "reading every row", read, 2.0);
  print("repair", repair, "copying every row", copy, 2.0);
  return 0;
}
