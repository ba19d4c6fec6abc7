// One post (a row's name changed; with --change, a row added after the last
// or a row taken) to a keyed Paradox table of 1,000,000 rows, against
// writing the blocks such a change touches alone (the data block, the
// primary index's leaf and the header: three blocks written in place and
// made durable). Goal: within 10 times that. A memo's post: see
// memo_post.h.
//
// With --index the table has a secondary index on Name (.X02/.Y02), which
// every one of these changes touches; its records file's block and header
// and its tree's leaf and header are then written too (seven blocks in
// three files, each made durable).
//
//   bench_paradox_post [--rows N (1000000)] [--pairs N (5)]
//                      [--change update|insert|delete|memo (update)]
//                      [--row N (12345; "middle" for the middle row)] [--index]
//                      [--unread: the post does not carry the row as first
//                       read, so the row is found by its number alone]
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/common/paired_runs.h"
#include "bench/paradox_post/memo_post.h"
#include "paradox/paradox_format.h"
#include "paradox/paradox_post.h"
#include "paradox/paradox_writer.h"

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
  if (const host::Status posted = px::postChange(path, {}, change); !posted) {
    std::fprintf(stderr, "the post failed: %s\n", qPrintable(posted.message()));
    return -1;
  }
  return double(timer.nsecsElapsed()) / 1e6;
}

// 4 KB blocks at `blocks` written in place in the file at `path` and made
// durable.
bool writeBlocks(const QString& path, const std::vector<off_t>& blocks) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY);
  if (fd < 0) return false;
  std::vector<char> block(4096, 'x');
  for (off_t at : blocks)
    if (::pwrite(fd, block.data(), block.size(), at * 4096) != ssize_t(block.size())) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

// Three blocks of the table's file; with the index, two more in each of
// two files.
double changedBlocksAlone(const QStringList& files) {
  QElapsedTimer timer;
  timer.start();
  if (!writeBlocks(files[0], {0, 7, 99})) return -1;
  for (int i = 1; i < files.size(); ++i)
    if (!writeBlocks(files[i], {0, 42})) return -1;
  return double(timer.nsecsElapsed()) / 1e6;
}

// A secondary index on Name beside the table at `path`, as Paradox lays one
// out: Name, Id and the table block of each row, in that order, and its
// tree. `blocks` holds the block of each row.
bool writeNameIndex(const QString& path, const std::vector<int>& blocks) {
  const int rows = int(blocks.size());
  std::vector<QByteArray> names(blocks.size());
  for (int i = 0; i < rows; ++i) names[size_t(i)] = madeRow(i)[1].toString().toLatin1();
  std::vector<int> order(blocks.size());
  for (int i = 0; i < rows; ++i) order[size_t(i)] = i;
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    return names[size_t(a)] != names[size_t(b)] ? names[size_t(a)] < names[size_t(b)] : a < b;
  });
  const host::TableDef def{
      "BIG.X02", {kTable.fields[1], kTable.fields[0], {"Blk Num", FieldType::Short, 0}}, 2};
  QTemporaryDir scratch;
  if (!px::writeTable(scratch.filePath("T.DB"), def, {})) return false;
  px::WriteOptions options;
  auto bytesOf = [](const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  options.headerTemplate = bytesOf(scratch.filePath("T.DB"));
  options.indexHeaderTemplate = bytesOf(scratch.filePath("T.PX"));
  if (options.headerTemplate.size() < 0x58 || options.indexHeaderTemplate.size() < 0x58)
    return false;
  options.headerTemplate[0x04] = char(px::kIncrementingSecondaryData);
  options.indexHeaderTemplate[0x04] = char(px::kSecondaryIndex);
  options.indexPath = QFileInfo(path).dir().filePath("BIG.Y02");
  options.fieldNumbers = {2, 1, 3};
  auto writer = px::TableWriter::create(QFileInfo(path).dir().filePath("BIG.X02"), def, options);
  if (!writer) return false;
  for (int i : order) {
    if (!(*writer)->append({QString::fromLatin1(names[size_t(i)]), i, blocks[size_t(i)]}))
      return false;
  }
  return bool((*writer)->finish());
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
  const bool indexed = std::find_if(argv + 1, argv + argc, [](const char* a) {
                         return std::strcmp(a, "--index") == 0;
                       }) != argv + argc;
  const int row = std::strcmp(rowArg, "middle") == 0 ? rows / 2 : std::atoi(rowArg);
  if (row < 0 || row >= rows) return 1;
  if (std::strcmp(kind, "memo") == 0) return memoPostBench(rows, pairs, row);
  QTemporaryDir dir;
  const QString path = dir.filePath("BIG.DB");
  QStringList scratch{dir.filePath("blocks.bin")};
  if (indexed) scratch << dir.filePath("records.bin") << dir.filePath("tree.bin");
  {
    auto writer = px::TableWriter::create(path, kTable);
    if (!writer) return 1;
    std::vector<int> blocks;
    blocks.reserve(size_t(rows));
    for (int i = 0; i < rows; ++i) {
      if (!(*writer)->append(madeRow(i))) return 1;
      blocks.push_back((*writer)->blockOfLastRow());
    }
    if (!(*writer)->finish()) return 1;
    if (indexed && !writeNameIndex(path, blocks)) return 1;
    for (const QString& name : scratch) {
      QFile file(name);
      if (!file.open(QIODevice::WriteOnly) || !file.resize(4096 * 100)) return 1;
    }
  }
  std::printf("a keyed table of %d rows, %lld bytes; row %d%s", rows,
              static_cast<long long>(QFile(path).size()), row,
              unread ? ", found by its number alone" : "");
  if (indexed)
    std::printf("; an index on Name of %lld bytes",
                static_cast<long long>(QFile(dir.filePath("BIG.X02")).size() +
                                       QFile(dir.filePath("BIG.Y02")).size()));
  std::printf("\n");
  int round = 0;
  const PairedRuns runs = runPairs(
      pairs, [&] { return postOnce(path, kind, rows, row, ++round, unread); },
      [&] { return changedBlocksAlone(scratch); });
  printPairs(std::string("one post (") + kind + (indexed ? ", indexed" : "") + ")", "post",
             "changed blocks alone", runs, 10.0);
  return 0;
}
