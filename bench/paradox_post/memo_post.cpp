#include "bench/paradox_post/memo_post.h"

#include <fcntl.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <utility>
#include <vector>

#include "bench/common/paired_runs.h"
#include "paradox/paradox_post.h"
#include "paradox/paradox_writer.h"

namespace {

using host::FieldType;
namespace px = host::paradox;

const host::TableDef kTable{
    "BIG.DB",
    {{"Id", FieldType::Long, 0}, {"Name", FieldType::Alpha, 30}, {"Notes", FieldType::Memo, 10}},
    1};

QVariantList madeRow(int id) {
  return {id, QStringLiteral("name %1").arg(id),
          id % 100 == 0 ? QStringLiteral("a longer note ").repeated(15) : QStringLiteral("n")};
}

// The row as post `round` leaves it.
QVariantList postedRow(int row, int round) {
  return {row, QStringLiteral("name %1").arg(row),
          QStringLiteral("memo of round %1 ").arg(round, 4).repeated(512).left(10240)};
}

// As the table window posts: the row as it was read.
double postOnce(const QString& path, int row, int round) {
  px::RowChange change;
  change.kind = px::RowChange::Kind::Update;
  change.row = row;
  change.values = postedRow(row, round);
  change.expected = round == 1 ? madeRow(row) : postedRow(row, round - 1);
  QElapsedTimer timer;
  timer.start();
  if (!px::postChange(path, {}, change)) return -1;
  return double(timer.nsecsElapsed()) / 1e6;
}

// `length` bytes at `at` written in place in the file at `path` and made
// durable.
bool writeDurably(const QString& path, off_t at, size_t length) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY);
  if (fd < 0) return false;
  const std::vector<char> bytes(length, 'x');
  const bool written = ::pwrite(fd, bytes.data(), length, at) == ssize_t(length);
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return written && synced;
}

double changedBlocksAlone(const QString& table, const QString& blobs) {
  QElapsedTimer timer;
  timer.start();
  if (!writeDurably(table, 4096 * 7, 4096) || !writeDurably(blobs, 4096 * 50, 3 * 4096)) return -1;
  return double(timer.nsecsElapsed()) / 1e6;
}

}  // namespace

int memoPostBench(int rows, int pairs, int row) {
  QTemporaryDir dir;
  const QString path = dir.filePath("BIG.DB");
  const QString table = dir.filePath("blocks.bin"), blobs = dir.filePath("blobs.bin");
  {
    auto writer = px::TableWriter::create(path, kTable);
    if (!writer) return 1;
    for (int i = 0; i < rows; ++i) {
      if (!(*writer)->append(madeRow(i))) return 1;
    }
    if (!(*writer)->finish()) return 1;
    for (const QString& name : {table, blobs}) {
      QFile file(name);
      if (!file.open(QIODevice::WriteOnly) || !file.resize(4096 * 100)) return 1;
    }
  }
  std::printf("a keyed table of %d rows with a memo field, %lld bytes and a .MB of %lld; row %d\n",
              rows, static_cast<long long>(QFile(path).size()),
              static_cast<long long>(QFile(dir.filePath("BIG.MB")).size()), row);
  int round = 0;
  const PairedRuns runs = runPairs(
      pairs, [&] { return postOnce(path, row, ++round); },
      [&] { return changedBlocksAlone(table, blobs); });
  printPairs("one post (a memo of 10 KB)", "post", "changed blocks alone", runs, 10.0);
  return 0;
}
