// Verify and repair of a keyed Paradox table of 1,000,000 rows, against what
// a C programmer would write, in the same run: verifying against a plain C
// program that walks the blocks with pread and checks every field
// (bench/command_line/plain_scan.c), and repairing against the same program
// copying the records into a new file, and against cp. Prints medians with
// their spread, the ratios, and the peak memory each adds (the C programs'
// their own, from their rusage).
//
//   bench_verify_repair [--rows N] [--runs N]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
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

// Runs `program` with `arguments`, its output thrown away; its peak memory in KiB.
bool runPlain(const QString& program, const QStringList& arguments, long* peakKiB) {
  const pid_t child = fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, STDOUT_FILENO) < 0) std::_Exit(127);
    std::vector<QByteArray> bytes{QFile::encodeName(program)};
    for (const QString& a : arguments) bytes.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& b : bytes) argv.push_back(b.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    std::_Exit(127);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return false;
  *peakKiB = std::max(*peakKiB, usage.ru_maxrss);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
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

// Runs `step` `runs` times, timing each run and keeping the highest peak
// (the step's own when it says it, else this process's).
bool measure(
    int runs, Figure& figure, const std::function<bool(long* childPeakKiB)>& step,
    const std::function<void()>& after = [] {}) {
  for (int run = 0; run < runs; ++run) {
    resetPeakResident();
    const long before = residentKiB();
    long childPeak = 0;
    QElapsedTimer timer;
    timer.start();
    if (!step(&childPeak)) return false;
    figure.ms.push_back(timer.nsecsElapsed() / 1e6);
    figure.peakKiB =
        std::max(figure.peakKiB, childPeak > 0 ? childPeak : peakResidentKiB() - before);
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
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("MILLION.DB"));
  if (!writeTable(path, rows)) {
    std::fprintf(stderr, "The table could not be written\n");
    return 1;
  }
  std::printf("table: %d rows, %.1f MB; medians of %d runs, with the fastest and slowest\n", rows,
              QFileInfo(path).size() / 1048576.0, runs);

  const QString out = dir.filePath(QStringLiteral("OUT.DB"));
  const QString plain = QCoreApplication::applicationDirPath() + QStringLiteral("/plain_scan");
  Figure scan, verify, copy, cp, repair;
  bool ok =
      measure(runs, scan,
              [&](long* peak) {
                return runPlain(plain, {QStringLiteral("check"), path}, peak);
              }) &&
      measure(runs, verify, [&](long*) { return host::paradox::verifyTable(path).sound(); }) &&
      measure(
          runs, copy,
          [&](long* peak) {
            return runPlain(plain, {QStringLiteral("copy"), path, out}, peak);
          },
          [&] { removeTable(out); }) &&
      measure(
          runs, cp,
          [&](long* peak) {
            return runPlain(QStringLiteral("/bin/cp"), {path, out}, peak);
          },
          [&] { removeTable(out); });
  host::paradox::RepairOptions options;
  options.output = out;
  auto repairOnce = [&](long*) {
    auto repaired = host::paradox::repairTable(path, options);
    return repaired && repaired->whole == rows;
  };
  ok = ok && measure(runs, repair, repairOnce, [&] { removeTable(out); });
  if (!ok) {
    std::fprintf(stderr, "A step failed\n");
    return 1;
  }
  print("verify", verify, "a plain C pread scan checking every field", scan, 1.5);
  print("repair", repair, "a plain C record copy into a new file", copy, 2.0);
  print("repair", repair, "cp", cp, 2.0);
  return 0;
}
