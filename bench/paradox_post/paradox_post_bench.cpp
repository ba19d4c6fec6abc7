// One post (a row's name changed; with --change, a row added after the last
// or a row taken) to a keyed Paradox table of 1,000,000 rows, against
// writing the blocks such a change touches alone (the data block, the
// primary index's leaf and the header: three blocks written in place and
// made durable). Goal: within 10 times that. With --change memo the table
// has a memo field (every hundredth row's memo in the .MB) and the post
// gives the row a memo of 10 KB, against writing the data block and the
// memo's three blocks of the .MB alone, each file made durable.
//
//   bench_paradox_post [--rows N (1000000)] [--pairs N (5)]
//                      [--change update|insert|delete|memo (update)]
//                      [--row N (12345; "middle" for the middle row)]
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

const host::TableDef kMemoTable{
    "BIG.DB",
    {{"Id", FieldType::Long, 0}, {"Name", FieldType::Alpha, 30}, {"Notes", FieldType::Memo, 10}},
    1};

bool memoTable = false;

// Row `id` as the table is made.
QVariantList madeRow(int id) {
  if (memoTable)
    return {id, QStringLiteral("name %1").arg(id),
            id % 100 == 0 ? QStringLiteral("a longer note ").repeated(15) : QStringLiteral("n")};
  return {id, QStringLiteral("name %1").arg(id), QStringLiteral("city"), id * 0.5};
}

// The memo of 10 KB that post `round` gives the row.
QVariantList memoRow(int row, int round) {
  return {row, QStringLiteral("name %1").arg(row),
          QStringLiteral("memo of round %1 ").arg(round, 4).repeated(512).left(10240)};
}

// As the table window posts: an update or a delete says what the row held
// when it was read.
double postOnce(const QString& path, const char* kind, int rows, int row, int round) {
  px::RowChange change;
  change.kind = px::RowChange::Kind::Update;
  change.row = row;
  change.values = {row, QStringLiteral("name %1").arg(round), QStringLiteral("city"), 1.5};
  change.expected = round == 1 ? madeRow(row)
                               : QVariantList{row, QStringLiteral("name %1").arg(round - 1),
                                              QStringLiteral("city"), 1.5};
  if (memoTable) {
    change.values = memoRow(row, round);
    change.expected = round == 1 ? madeRow(row) : memoRow(row, round - 1);
  } else if (std::strcmp(kind, "insert") == 0) {
    change.kind = px::RowChange::Kind::Insert;
    change.values[0] = rows + round;
    change.expected.clear();
  } else if (std::strcmp(kind, "delete") == 0) {
    change.kind = px::RowChange::Kind::Delete;
    change.expected = madeRow(row + round - 1);
  }
  QElapsedTimer timer;
  timer.start();
  if (!px::postChange(path, {}, change)) return -1;
  return double(timer.nsecsElapsed()) / 1e6;
}

// Ranges of `path` written in place and made durable.
bool writeDurably(const QString& path, std::initializer_list<std::pair<off_t, size_t>> ranges) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY);
  if (fd < 0) return false;
  bool written = true;
  for (const auto& [at, size] : ranges) {
    const std::vector<char> bytes(size, 'x');
    written = written && ::pwrite(fd, bytes.data(), size, at) == ssize_t(size);
  }
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return written && synced;
}

// Three 4 KB blocks written in place and made durable; for a memo the data
// block, and 12 KB in a second file.
double changedBlocksAlone(const QString& path, const QString& blobs) {
  QElapsedTimer timer;
  timer.start();
  const bool written =
      memoTable
          ? writeDurably(path, {{4096 * 7, 4096}}) && writeDurably(blobs, {{4096 * 50, 3 * 4096}})
          : writeDurably(path, {{0, 4096}, {4096 * 7, 4096}, {4096 * 99, 4096}});
  return written ? double(timer.nsecsElapsed()) / 1e6 : -1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int rows = 1000000, pairs = 5;
  const char* kind = "update";
  const char* rowArg = "12345";
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--rows") == 0) rows = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--pairs") == 0) pairs = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--change") == 0) kind = argv[i + 1];
    if (std::strcmp(argv[i], "--row") == 0) rowArg = argv[i + 1];
  }
  memoTable = std::strcmp(kind, "memo") == 0;
  const int row = std::strcmp(rowArg, "middle") == 0 ? rows / 2 : std::atoi(rowArg);
  if (row < 0 || row >= rows) return 1;
  QTemporaryDir dir;
  const QString path = dir.filePath("BIG.DB");
  const QString scratch = dir.filePath("blocks.bin"), blobScratch = dir.filePath("blobs.bin");
  {
    auto writer = px::TableWriter::create(path, memoTable ? kMemoTable : kTable);
    if (!writer) return 1;
    for (int i = 0; i < rows; ++i) {
      if (!(*writer)->append(madeRow(i))) return 1;
    }
    if (!(*writer)->finish()) return 1;
    for (const QString& name : {scratch, blobScratch}) {
      QFile file(name);
      if (!file.open(QIODevice::WriteOnly) || !file.resize(4096 * 100)) return 1;
    }
  }
  std::printf("a keyed table of %d rows, %lld bytes; row %d\n", rows,
              static_cast<long long>(QFile(path).size()), row);
  int round = 0;
  const PairedRuns runs = runPairs(
      pairs, [&] { return postOnce(path, kind, rows, row, ++round); },
      [&] { return changedBlocksAlone(scratch, blobScratch); });
  printPairs(std::string("one post (") + kind + ")", "post", "changed blocks alone", runs, 10.0);
  return 0;
}
