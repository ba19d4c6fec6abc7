#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "paradox/byte_source.h"
#include "paradox/foreign_table.h"
#include "paradox/src/blob_file.h"
#include "paradox/src/primary_index.h"
#include "tests/paradox/paradox_test_support.h"
#include "tests/support/file_bytes.h"

using host::ForeignOpenOptions;
using host::ForeignTable;
using host::Status;

namespace {

// Opens and reads every row, as the table window would; answers whether the
// table opened. Must never crash, whatever the bytes.
bool openAndReadAll(const QString& path, const ForeignOpenOptions& options, Status* failure) {
  auto table = ForeignTable::open(path, options);
  if (!table) {
    *failure = table.status();
    return false;
  }
  for (qint64 i = 0; i < (*table)->rowCount(); ++i) {
    auto row = (*table)->row(i);
    if (!row) *failure = row.status();
  }
  return true;
}

// Every table file among the fixtures, with the files of its family copied
// beside the damaged copy.
QStringList fixtureTables() {
  QStringList tables;
  QDirIterator it(fixturesDir() + "/paradox", {"*.db", "*.DB"}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) tables << it.next();
  tables.sort();
  return tables;
}

const ForeignOpenOptions kWithPassword{0, QStringLiteral("123")};

// A failure the reader gives for a damaged copy says it is damaged (or what
// it cannot read) and names the file.
void expectSaysWhy(const Status& failure, const QString& path) {
  if (failure.isOk()) return;
  EXPECT_TRUE(failure.code() == Status::Code::Damaged || failure.code() == Status::Code::Refused ||
              failure.code() == Status::Code::Unsupported)
      << failure.message().toStdString();
  EXPECT_TRUE(failure.message().contains(QFileInfo(path).completeBaseName(), Qt::CaseInsensitive))
      << failure.message().toStdString();
}

}  // namespace

TEST(ParadoxDamage, TruncatedCopiesOfEveryFixtureAreRefusedAsDamaged) {
  SKIP_WITHOUT_FIXTURES();
  QTemporaryDir dir;
  for (const QString& source : fixtureTables()) {
    SCOPED_TRACE(source.toStdString());
    const QByteArray bytes = readFile(source);
    const QString copy = dir.filePath(QFileInfo(source).fileName());
    for (const qsizetype length : {bytes.size() / 2, qsizetype(100)}) {
      writeFile(copy, bytes.left(length));
      Status failure;
      EXPECT_FALSE(openAndReadAll(copy, kWithPassword, &failure) && failure.isOk()) << length;
      EXPECT_EQ(failure.code(), Status::Code::Damaged) << failure.message().toStdString();
      EXPECT_TRUE(failure.message().contains(QFileInfo(source).fileName()));
    }
  }
}

TEST(ParadoxDamage, ACopyCutInsideItsLastBlocksUnusedPartReadsEveryRecordAndSaysItIsShort) {
  SKIP_WITHOUT_FIXTURES();
  QTemporaryDir dir;
  const QString source = paradoxFixture("geog/County.DB");
  const QByteArray bytes = readFile(source);
  auto whole = ForeignTable::open(source);
  ASSERT_TRUE(whole);
  const qint64 rows = (*whole)->rowCount();
  // The last block's used part ends where its last record does; every byte
  // after that up to the block's end may go.
  const QByteArray header = bytes.left(0x800);
  const int recordSize = quint8(header[0]) | quint8(header[1]) << 8;
  const int blockSize = quint8(header[5]) * 1024;
  const qint64 lastBlockAt = bytes.size() - blockSize;
  const int used = qint16(quint8(bytes[lastBlockAt + 4]) | quint8(bytes[lastBlockAt + 5]) << 8);
  const qint64 usedEnd = lastBlockAt + 6 + used + recordSize;
  ASSERT_LT(usedEnd, bytes.size());

  const QString copy = dir.filePath("County.DB");
  for (const qint64 length : {usedEnd, (usedEnd + bytes.size()) / 2}) {
    SCOPED_TRACE(length);
    writeFile(copy, bytes.left(length));
    auto cut = ForeignTable::open(copy);
    ASSERT_TRUE(cut) << cut.status().message().toStdString();
    EXPECT_EQ((*cut)->rowCount(), rows);
    EXPECT_TRUE((*cut)->info().notice.contains("shorter")) << (*cut)->info().notice.toStdString();
    EXPECT_EQ((*cut)->row(rows - 1).value(), (*whole)->row(rows - 1).value());
  }
  // One byte into the used part is damage.
  writeFile(copy, bytes.left(usedEnd - 1));
  Status failure;
  openAndReadAll(copy, {}, &failure);
  EXPECT_EQ(failure.code(), Status::Code::Damaged) << failure.message().toStdString();
}

TEST(ParadoxDamage, GarbageCopiesOfEveryFixtureAreRefusedOrReadSayingWhy) {
  SKIP_WITHOUT_FIXTURES();
  QTemporaryDir dir;
  QRandomGenerator random(20240501);
  for (const QString& source : fixtureTables()) {
    SCOPED_TRACE(source.toStdString());
    const QByteArray bytes = readFile(source);
    const QString copy = dir.filePath(QFileInfo(source).fileName());
    const QString blobSource =
        QFileInfo(source).path() + "/" + QFileInfo(source).completeBaseName();
    // Whole garbage, the header kept with garbage blocks, and a few bytes
    // flipped anywhere (blob file too, where there is one).
    QByteArray garbage(bytes.size(), '\0');
    for (char& c : garbage) c = char(random.generate());
    QByteArray blocks = bytes;
    for (qsizetype i = 0x800; i < blocks.size(); ++i) blocks[i] = char(random.generate());
    writeFile(copy, garbage);
    Status refused;
    EXPECT_FALSE(openAndReadAll(copy, kWithPassword, &refused)) << "random bytes are no table";
    EXPECT_FALSE(refused.isOk());
    expectSaysWhy(refused, copy);
    writeFile(copy, blocks);
    Status failure;
    openAndReadAll(copy, kWithPassword, &failure);
    expectSaysWhy(failure, copy);
    for (int round = 0; round < 50; ++round) {
      QByteArray flipped = bytes;
      for (int k = 0; k < 4; ++k)
        flipped[random.bounded(int(flipped.size()))] = char(random.generate());
      writeFile(copy, flipped);
      for (const char* ext : {".mb", ".MB"}) {
        const QByteArray blob = readFile(blobSource + ext);
        if (blob.isEmpty()) continue;
        QByteArray badBlob = blob;
        for (int k = 0; k < 8; ++k)
          badBlob[random.bounded(int(badBlob.size()))] = char(random.generate());
        writeFile(dir.filePath(QFileInfo(copy).completeBaseName() + ".mb"), badBlob);
      }
      Status flippedFailure;
      openAndReadAll(copy, kWithPassword, &flippedFailure);
      expectSaysWhy(flippedFailure, copy);
    }
    QFile::remove(dir.filePath(QFileInfo(copy).completeBaseName() + ".mb"));
  }
}

TEST(ParadoxDamage, AMissingBlobFileMarksOnlyTheValuesThatNeedIt) {
  SKIP_WITHOUT_FIXTURES();
  QTemporaryDir dir;
  const QString copy = dir.filePath("memo.db");
  ASSERT_TRUE(QFile::copy(paradoxFixture("fields/memo.db"), copy));
  auto t = ForeignTable::open(copy);
  ASSERT_TRUE(t) << t.status().message().toStdString();
  EXPECT_TRUE((*t)->info().notice.contains("memo.MB")) << (*t)->info().notice.toStdString();
  auto needsBlob = (*t)->row(0);
  ASSERT_TRUE(needsBlob) << needsBlob.status().message().toStdString();
  EXPECT_EQ((*needsBlob)[0], 1);
  ASSERT_TRUE(host::isUnreadable((*needsBlob)[1]));
  EXPECT_TRUE((*needsBlob)[1].value<host::UnreadableValue>().reason.contains("memo.MB"));
  auto inRecord = (*t)->row(1);
  ASSERT_TRUE(inRecord);
  EXPECT_EQ((*inRecord)[1].toString(), "01234567890\n");
}

TEST(ParadoxDamage, MissingAndForeignFilesSayWhatTheyAre) {
  QTemporaryDir dir;
  auto missing = ForeignTable::open(dir.filePath("nothere.db"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.status().code(), Status::Code::NotFound);

  const QString text = dir.filePath("notes.db");
  writeFile(text, QByteArray("just some text, not a table at all\n").repeated(10));
  auto foreign = ForeignTable::open(text);
  ASSERT_FALSE(foreign);
  EXPECT_EQ(foreign.status().code(), Status::Code::Damaged);
  EXPECT_TRUE(foreign.status().message().contains("notes.db"));
}

TEST(ParadoxDamage, FuzzRegressionsAreReadWithoutCrashing) {
  const QDir dir(QStringLiteral(VARDECK_FUZZ_REGRESSIONS));
  int inputs = 0;
  for (const QFileInfo& file : dir.entryInfoList(QDir::Files)) {
    if (file.suffix() == "md") continue;
    ++inputs;
    SCOPED_TRACE(file.fileName().toStdString());
    QTemporaryDir work;
    const QByteArray bytes = readFile(file.filePath());
    if (file.fileName().startsWith("index-")) {
      auto source = host::paradox::memorySource(bytes);
      (void)host::paradox::readPrimaryIndex(*source, file.fileName());
      continue;
    }
    if (file.fileName().startsWith("blob-")) {
      // A blob pointer (its first bytes) and the blob file it points into.
      if (bytes.size() < 10) continue;
      host::paradox::BlobFile blobs(host::paradox::memorySource(bytes.mid(10)), "t.mb", 0);
      (void)blobs.read(bytes.constData(), 10);
      continue;
    }
    const QString table = work.filePath("t.db");
    writeFile(table, bytes);
    Status failure;
    openAndReadAll(table, kWithPassword, &failure);
    expectSaysWhy(failure, table);
  }
  EXPECT_GT(inputs, 0) << "a folder of no inputs tests nothing: " << dir.path().toStdString();
}
