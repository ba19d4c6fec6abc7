// One post (a row's name changed; with --change, a row added after the last
// or a row taken) to a keyed Paradox table of 1,000,000 rows, against
// writing the blocks such a change touches alone (the data block, the
// primary index's leaf and the header: three blocks written in place and
// made durable). Goal: within 10 times that. A memo's post: see
// memo_post.h.
//
//   bench_paradox_post [--rows N (1000000)] [--pairs N (5)]
//                      [--change update|insert|delete|memo (update)]
//                      [--row N (12345; "middle" for the middle row)]
//                      [--unread: the post does not carry the row as first
//                       read, so the row is found by its number alone]
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/common/paired_runs.h"
#include "bench/paradox_post/memo_post.h"
#include "host/tables/paradox/paradox_post.h"
#include "host/tables/paradox/paradox_writer.h"

namespace {

using host::FieldType;
namespace px = host::paradox;

const host::TableDef kTable{"BIG.DB",
                            {{"Id", FieldType::Long, 0},
                             {"Name", FieldType::Alpha, 30},
                             {"City", FieldType::Alpha, 20},
                             {"Balance", FieldType::Money, 0}},
                            1};

// Row `id` as the table is made.
QVariantList madeRow(int id) {
  return {id, QStringLiteral("name %1").arg(id), QStringLiteral("city"), id * 0.5};
}

// As the table window posts: an update or a delete says what the row held
// when it was read.
double postOnce(const QString& path, const char* kind, int rows, int row, int round, bool unread) {
  px::RowChange change;
  change.kind = px::RowChange::Kind::Update;
  change.row = row;
  change.values = {row, QStringLiteral("name %1").arg(round), QStringLiteral("city"), 1.5};
  change.expected = round == 1 ? madeRow(row)
                               : QVariantList{row, QStringLiteral("name %1").arg(round - 1),
                                              QStringLiteral("city"), 1.5};
  if (std::strcmp(kind, "insert") == 0) {
    change.kind = px::RowChange::Kind::Insert;
    change.values[0] = rows + round;
    change.expected.clear();
  } else if (std::strcmp(kind, "delete") == 0) {
    change.kind = px::RowChange::Kind::Delete;
    change.expected = madeRow(row + round - 1);
  }
  if (unread) change.expected.clear();
  QElapsedTimer timer;
  timer.start();
  if (!px::postChange(path, {}, change)) return -1;
  return double(timer.nsecsElapsed()) / 1e6;
}

// Three 4 KB blocks written in place and made durable.
double changedBlocksAlone(const QString& path) {
  QElapsedTimer timer;
  timer.start();
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY);
  if (fd < 0) return -1;
  std::vector<char> block(4096, 'x');
  for (off_t at : {off_t(0), off_t(4096) * 7, off_t(4096) * 99})
    if (::pwrite(fd, block.data(), block.size(), at) != ssize_t(block.size())) return -1;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced ? double(timer.nsecsElapsed()) / 1e6 : -1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int rows = 1000000, pairs = 5;
  const char* kind = "update";
  const char* rowArg = "12345";
  bool unread = false;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--rows") == 0) rows = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--pairs") == 0) pairs = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--change") == 0) kind = argv[i + 1];
    if (std::strcmp(argv[i], "--row") == 0) rowArg = argv[i + 1];
  }
  for (int i = 1; i < argc; ++i) unread = unread || std::strcmp(argv[i], "--unread") == 0;
  const int row = std::strcmp(rowArg, "middle") == 0 ? rows / 2 : std::atoi(rowArg);
  if (row < 0 || row >= rows) return 1;
  if (std::strcmp(kind, "memo") == 0) return memoPostBench(rows, pairs, row);
  QTemporaryDir dir;
  const QString path = dir.filePath("BIG.DB");
  const QString scratch = dir.filePath("blocks.bin");
  {
    auto writer = px::TableWriter::create(path, kTable);
    if (!writer) return 1;
    for (int i = 0; i < rows; ++i) {
      if (!(*writer)->append(madeRow(i))) return 1;
    }
    if (!(*writer)->finish()) return 1;
    QFile file(scratch);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(4096 * 100)) return 1;
  }
  std::printf("a keyed table of %d rows, %lld bytes; row %d%s\n", rows,
              static_cast<long long>(QFile(path).size()), row,
              unread ? ", found by its number alone" : "");
  int round = 0;
  const PairedRuns runs = runPairs(
      pairs, [&] { return postOnce(path, kind, rows, row, ++round, unread); },
      [&] { return changedBlocksAlone(scratch); });
  printPairs(std::string("one post (") + kind + ")", "post", "changed blocks alone", runs, 10.0);
  return 0;
}
