// The command line against the plain programs a user or C programmer would
// run instead, whole commands timed from outside, in pairs:
//
//   query    `vardeck query` of a one-table selection (City = York, Id shown)
//            against plain_scan select, a pread scan printing the same column:
//            the answer as CSV on standard output (the same bytes, checked)
//            and as the answer table the query names
//   check    `vardeck check` against plain_scan check, every field decoded
//   repair   `vardeck repair` of a sound table against plain_scan copy (the
//            records copied into a new file), against cp, and against
//            plain_scan durable-copy (the copy synced before it is named,
//            as the repair makes its table)
//   export   `vardeck export --to csv` against plain_scan export
//
// Each at every size asked for; a table past 2,000,000 rows is made with
// 32 KB blocks: 4 KB blocks cannot count that many, and with 16 KB ones the
// blocks number more than the 32,767 a primary index entry can name. Prints the medians,
// their spread, the ratio and the highest peak memory of each side's process.
//
//   bench_command_line [--rows 10000,1000000] [--runs N (5)] [--only query,check,...]
//                      [--keep DIR]
//
// --rows 10000,1000000,10000000 adds the ten-million-row table (about 640 MB,
// a quarter of a minute to make; kept and reused with --keep).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/common/paired_runs.h"
#include "bench/common/rows_table.h"
#include "paradox/paradox_writer.h"

namespace {

constexpr int kLargeBlocksFrom = 2'000'000;

host::TableDef benchTable() { return rowsTable(QStringLiteral("ROWS.DB")); }

// The header of an empty table of the bench's fields with `kb` KB blocks, for
// the writer to take its block size from.
QByteArray headerWithBlocks(const QString& dir, int kb) {
  const QString path = QDir(dir).filePath(QStringLiteral("EMPTY.DB"));
  {
    auto writer = host::paradox::TableWriter::create(path, benchTable());
    if (!writer || !(*writer)->finish()) return {};
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QByteArray header = file.readAll();
  file.remove();
  QFile::remove(QDir(dir).filePath(QStringLiteral("EMPTY.PX")));
  if (header.size() < 0x58) return {};
  header[0x05] = char(kb);
  return header.left(quint8(header[2]) | quint8(header[3]) << 8);
}

int writeTable(const QString& path, int rows) {
  host::paradox::WriteOptions options;
  if (rows > kLargeBlocksFrom) {
    options.headerTemplate = headerWithBlocks(QFileInfo(path).absolutePath(), 32);
    if (options.headerTemplate.isEmpty()) return 1;
  }
  auto writer = host::paradox::TableWriter::create(path, benchTable(), options);
  if (!writer) return 1;
  const QStringList cities = {"Bristol", "Leeds", "York", "Bath", "Exeter", "Derby", "Wells"};
  const QStringList names = {"smith", "Jones", "taylor", "Brown", "williams", "Wilson", "Evans"};
  for (int i = 0; i < rows; ++i) {
    const quint32 scrambled = quint32(i) * 2654435761u;
    if (!(*writer)->append(
            {i + 1, QStringLiteral("%1 %2").arg(names[scrambled % 7]).arg(scrambled % 999983),
             cities[i % cities.size()], QDate(1990, 1, 1).addDays(i % 12000), (i % 100000) / 100.0,
             i % 3 != 0}))
      return 1;
  }
  return (*writer)->finish() ? 0 : 1;
}

// Made in a child process, so its making counts toward no figure.
bool makeTable(const QString& path, int rows) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) std::_Exit(writeTable(path, rows));
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

struct Command {
  std::vector<std::string> argv;
  std::string output = "/dev/null";  // standard output goes there
  long peakKiB = 0;                  // the highest of its runs
};

// Runs `command` to its end; the seconds it took, negative when it failed.
double run(Command& command, const std::function<void()>& before = {}) {
  if (before) before();
  std::vector<char*> argv;
  for (std::string& a : command.argv) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    const int out = ::open(command.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || dup2(out, STDOUT_FILENO) < 0) std::_Exit(127);
    execv(argv[0], argv.data());
    std::_Exit(127);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return -1;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  command.peakKiB = std::max(command.peakKiB, usage.ru_maxrss);
  // check says 1 for a damaged table, repair 1 for records lost: both fail here.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed (status %d)\n", command.argv[0].c_str(), status);
    return -1;
  }
  return seconds;
}

void compare(const char* what, int runs, double goal, Command& ours, Command& baseline,
             const std::function<void()>& before = {}) {
  const PairedRuns pairs = runPairs(
      runs, [&] { return run(ours, before); }, [&] { return run(baseline, before); });
  printPairs(what, ours.argv[0].substr(ours.argv[0].rfind('/') + 1) + " " + ours.argv[1],
             baseline.argv[0].substr(baseline.argv[0].rfind('/') + 1) + " " + baseline.argv[1],
             pairs, goal, "s");
  std::printf("    peak memory                        %10.1f MB against %.1f MB\n",
              ours.peakKiB / 1024.0, baseline.peakKiB / 1024.0);
  std::fflush(stdout);
}

bool sameFiles(const std::string& one, const std::string& other) {
  QFile a(QString::fromStdString(one));
  QFile b(QString::fromStdString(other));
  return a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly) && a.readAll() == b.readAll();
}

std::vector<int> sizesOf(const char* list) {
  std::vector<int> sizes;
  for (const QString& part : QString::fromLatin1(list).split(QLatin1Char(','), Qt::SkipEmptyParts))
    sizes.push_back(part.toInt());
  return sizes;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes{10'000, 1'000'000};
  int runs = 5;
  QString only, keep;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--rows")) sizes = sizesOf(argv[i + 1]);
    if (!std::strcmp(argv[i], "--runs")) runs = std::max(1, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--only")) only = QString::fromLocal8Bit(argv[i + 1]);
    if (!std::strcmp(argv[i], "--keep")) keep = QString::fromLocal8Bit(argv[i + 1]);
  }
  QCoreApplication app(argc, argv);
  auto wanted = [&](const char* figure) {
    return only.isEmpty() || only.split(QLatin1Char(',')).contains(QLatin1String(figure));
  };
  const std::string bin = QCoreApplication::applicationDirPath().toStdString();
  const std::string vardeck = bin + "/vardeck";
  const std::string plain = bin + "/plain_scan";
  QTemporaryDir scratch;
  const QString dir = keep.isEmpty() ? scratch.path() : keep;
  QDir().mkpath(dir);

  for (const int rows : sizes) {
    const QString tableName = QStringLiteral("R%1.DB").arg(rows);
    const QString table = QDir(dir).filePath(tableName);
    if (!QFile::exists(table) && !makeTable(table, rows)) {
      std::fprintf(stderr, "The table of %d rows could not be written\n", rows);
      return 1;
    }
    std::printf("%d rows: %.1f MB; %d pairs of runs each\n", rows,
                QFileInfo(table).size() / 1048576.0, runs);
    const std::string path = table.toStdString();
    const std::string scratchFile = QDir(dir).filePath(QStringLiteral("out")).toStdString();
    if (wanted("query")) {
      const QString qbe = QDir(dir).filePath(QStringLiteral("york%1.qbe").arg(rows));
      QFile file(qbe);
      if (!file.open(QIODevice::WriteOnly)) return 1;
      file.write("Query\r\nANSWER: :PRIV:ANSWER.DB\r\n\r\n" + tableName.toLatin1() +
                 " | Id | City |\r\n           | CheckPlus | York |\r\n\r\nEndQuery\r\n");
      file.close();
      const std::string priv = QDir(dir).filePath(QStringLiteral("priv")).toStdString();
      QDir().mkpath(QString::fromStdString(priv));
      Command base{{plain, "select", path, "3", "York", "1"}, scratchFile + ".plain.csv"};
      Command csv{{vardeck, "query", qbe.toStdString(), "-o", "-"}, scratchFile + ".query.csv"};
      compare("query City = York, Id shown, CSV out", runs, 1.5, csv, base);
      if (!sameFiles(csv.output, base.output)) {
        std::fprintf(stderr, "The query's CSV is not the plain scan's\n");
        return 1;
      }
      Command answer{{vardeck, "query", qbe.toStdString(), "--priv", priv}};
      compare("query City = York, Id shown, answer table", runs, 1.5, answer, base);
    }
    if (wanted("check")) {
      Command ours{{vardeck, "check", path}};
      Command base{{plain, "check", path}};
      compare("check a sound table", runs, 1.5, ours, base);
    }
    if (wanted("repair")) {
      const std::string out = scratchFile + ".repaired.DB";
      auto clear = [&] {
        for (const char* suffix : {".DB", ".PX", ".DB.part"})
          QFile::remove(QString::fromStdString(scratchFile + ".repaired" + suffix));
      };
      Command ours{{vardeck, "repair", path, "-o", out}};
      Command copy{{plain, "copy", path, out}};
      Command cp{{"/bin/cp", path, out}};
      Command durable{{plain, "durable-copy", path, out}};
      compare("repair a sound table", runs, 2.0, ours, copy, clear);
      compare("repair a sound table", runs, 2.0, ours, cp, clear);
      compare("repair a sound table", runs, 2.0, ours, durable, clear);
      clear();
    }
    if (wanted("export")) {
      Command ours{{vardeck, "export", path, "--to", "csv", "-o", "-"},
                   scratchFile + ".export.csv"};
      Command base{{plain, "export", path}, scratchFile + ".plain.csv"};
      compare("export to CSV", runs, 1.5, ours, base);
    }
  }
  return 0;
}
