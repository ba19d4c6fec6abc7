// A saved query's changeto over 100,000 of a keyed table's 1,000,000 rows
// (every tenth row, the rows of one city: each gets its balance raised),
// against writing the blocks those rows lie in alone: each 4 KB block
// written in place once with pwrite, then made durable. Goal: within 3
// times that. The query as a user saves it also writes the rows as they
// were to CHANGED.DB; --no-auxiliary measures it with OPTIONS: NO
// AUXILIARY TABLES.
//
//   bench_query_change [--rows N (1000000)] [--every N (10)] [--pairs N (3)]
//                      [--no-auxiliary]
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "bench/common/paired_runs.h"
#include "bench/common/rows_table.h"
#include "host/query/qbe_change.h"
#include "paradox/paradox_writer.h"

namespace {

// The blocks holding the changed rows, each written once in place in a
// file the table's size and made durable, as a C program would.
double changedBlocksAlone(const QString& scratch, const std::set<int>& blocks) {
  QElapsedTimer timer;
  timer.start();
  const int fd = ::open(QFile::encodeName(scratch).constData(), O_WRONLY);
  if (fd < 0) return -1;
  std::vector<char> block(4096, 'x');
  for (int at : blocks) {
    if (::pwrite(fd, block.data(), block.size(), off_t(at) * 4096) != ssize_t(block.size())) {
      ::close(fd);
      return -1;
    }
  }
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced ? double(timer.nsecsElapsed()) / 1e6 : -1;
}

double changeOnce(const host::query::QbeQuery& query, const QString& dir,
                  const host::query::QbeSettings& settings, qint64 expected) {
  QElapsedTimer timer;
  timer.start();
  auto changed = host::query::runChangingQbe(query, dir, false, {}, {}, settings);
  const double ms = double(timer.nsecsElapsed()) / 1e6;
  if (!changed) {
    std::fprintf(stderr, "the query failed: %s\n", qPrintable(changed.status().message()));
    return -1;
  }
  if (changed->tables.size() != 1 || changed->tables[0].changedTo.size() != expected) {
    std::fprintf(stderr, "the query changed %lld rows, not %lld\n",
                 changed->tables.isEmpty() ? 0LL
                                           : static_cast<long long>(changed->tables[0].changedTo.size()),
                 static_cast<long long>(expected));
    return -1;
  }
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int rows = 1000000, every = 10, pairs = 3;
  bool auxiliary = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-auxiliary") == 0) auxiliary = false;
    if (i + 1 >= argc) continue;
    if (std::strcmp(argv[i], "--rows") == 0) rows = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--every") == 0) every = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--pairs") == 0) pairs = std::atoi(argv[i + 1]);
  }
  if (rows < 1 || every < 1 || pairs < 1) return 2;
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("MILLION.DB"));
  std::set<int> blocks;
  qint64 changedRows = 0;
  {
    auto writer = host::paradox::TableWriter::create(path, rowsTable(QStringLiteral("MILLION.DB")));
    if (!writer) return 1;
    for (int i = 0; i < rows; ++i) {
      const bool york = i % every == 0;
      if (!(*writer)->append({i, QStringLiteral("name %1").arg(i),
                              york ? QStringLiteral("York") : QStringLiteral("Bath"),
                              QDate(2000, 1, 1).addDays(i % 9000), i * 0.25, i % 2 == 0}))
        return 1;
      if (york) {
        blocks.insert((*writer)->blockOfLastRow());
        ++changedRows;
      }
    }
    if (!(*writer)->finish()) return 1;
  }
  const QString scratch = dir.filePath(QStringLiteral("blocks.bin"));
  {
    QFile file(scratch);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(QFile(path).size())) return 1;
  }
  if (!QDir(dir.path()).mkpath(QStringLiteral("priv"))) return 1;
  host::query::QbeSettings settings;
  settings.priv = dir.filePath(QStringLiteral("priv"));
  const QString text = QStringLiteral(
                           "Query\r\n%1\r\nMILLION.DB | City | Balance |\r\n"
                           "           | York | _b, changeto _b + 1 |\r\n\r\nEndQuery\r\n")
                           .arg(auxiliary ? QString() : QStringLiteral("OPTIONS: NO AUXILIARY TABLES\r\n"));
  auto query = host::query::parseQbe(text.toLatin1());
  if (!query) {
    std::fprintf(stderr, "%s\n", qPrintable(query.status().message()));
    return 1;
  }
  std::printf("a keyed table of %d rows, %lld bytes; %lld rows changed in %zu blocks%s\n", rows,
              static_cast<long long>(QFile(path).size()), static_cast<long long>(changedRows),
              blocks.size(), auxiliary ? ", the rows as they were to CHANGED.DB" : "");
  const PairedRuns runs =
      runPairs(pairs, [&] { return changeOnce(*query, dir.path(), settings, changedRows); },
               [&] { return changedBlocksAlone(scratch, blocks); });
  printPairs("a changeto query", "changeto", "changed blocks alone", runs, 3.0);
  return 0;
}
