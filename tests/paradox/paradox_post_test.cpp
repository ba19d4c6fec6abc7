// Posts change a Paradox table in place all or nothing, even when killed,
// keep its key, and leave a table that our reader and pxlib read alike.
#include "paradox/paradox_post.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QThread>

#include "paradox/paradox_table.h"
#include "paradox/paradox_verify.h"
#include "paradox/paradox_writer.h"
#include "paradox/block_journal.h"
#include "paradox/src/primary_index.h"
#include "tests/paradox/post_test_support.h"
#include "tests/paradox/pxlib_oracle.h"
#include "tests/support/file_bytes.h"

namespace {

using host::FieldType;
using host::Status;
namespace px = host::paradox;

const host::TableDef kParts{
    "PARTS.DB",
    {{"Id", FieldType::Long, 0}, {"Name", FieldType::Alpha, 20}, {"Notes", FieldType::Memo, 10}},
    1};

QList<int> idsOf(const QString& path) {
  QList<int> ids;
  auto table = px::ParadoxTable::open(path);
  EXPECT_TRUE(table) << table.status().message().toStdString();
  if (!table) return ids;
  for (qint64 i = 0; i < (*table)->rowCount(); ++i) ids << (*table)->row(i).value()[0].toInt();
  return ids;
}

// pxlib reads as many records as our reader, with the same keys, and the
// primary index covers them.
void expectPxlibAgrees(const QString& path) {
  const QList<int> ours = idsOf(path);
  auto pxlib = PxTable::open(path);
  ASSERT_TRUE(pxlib);
  ASSERT_EQ(pxlib->records(), ours.size());
  for (int i = 0; i < ours.size(); ++i) EXPECT_EQ(pxlib->value(i, 0).toInt(), ours[i]);
  int entries = 0;
  QString why;
  EXPECT_TRUE(pxlibReadsPrimaryIndex(QFileInfo(path).absolutePath() + "/PARTS.PX", &entries, &why))
      << why.toStdString();
}

QList<QByteArray> pxlibNames(const QString& path) {
  QList<QByteArray> names;
  auto pxlib = PxTable::open(path);
  EXPECT_TRUE(pxlib);
  for (int i = 0; pxlib && i < pxlib->records(); ++i) names << pxlib->value(i, 1).toByteArray();
  return names;
}

// The files beside a table that stay between posts: the lock file, as the
// lock lives in it, and the journal of posts made in place, emptied.
bool keptBetweenPosts(const QString& dir, const QString& name) {
  const QString undo = ".post-undo";
  return name.endsWith(".post-lock") ||
         (name.endsWith(undo) &&
          !px::hasWriteJournal(dir + "/" + name.mid(1, name.size() - 1 - undo.size())) &&
          QFileInfo(dir + "/" + name).size() == 0);
}

// What a post leaves only when it did not finish: its journal and folder.
QStringList leftovers(const QString& dir) {
  QStringList left = QDir(dir).entryList({".*post*"}, QDir::AllEntries | QDir::Hidden);
  left.removeIf([&](const QString& name) { return keptBetweenPosts(dir, name); });
  return left;
}

TEST(ParadoxPost, InsertsUpdatesAndDeletesKeepKeyOrderAndReadBackWithPxlib) {
  QTemporaryDir dir;
  const QString path = dir.filePath("PARTS.DB");
  ASSERT_TRUE(px::writeTable(path, kParts, {{10, "ten", QVariant()}, {30, "thirty", "x"}}));
  ASSERT_TRUE(px::postChange(
      path, {},
      change(px::RowChange::Kind::Insert, -1, {20, "twenty", QString("long memo ").repeated(50)})));
  EXPECT_EQ(idsOf(path), QList<int>({10, 20, 30}));
  ASSERT_TRUE(px::postChange(path, {}, change(px::RowChange::Kind::Update, 0, {5, "five", "m"})));
  EXPECT_EQ(idsOf(path), QList<int>({5, 20, 30}));
  ASSERT_TRUE(px::postChange(path, {}, change(px::RowChange::Kind::Delete, 2)));
  EXPECT_EQ(idsOf(path), QList<int>({5, 20}));
  auto table = px::ParadoxTable::open(path);
  EXPECT_EQ((*table)->row(1).value()[2].toString(), QString("long memo ").repeated(50));
  expectPxlibAgrees(path);
  EXPECT_TRUE(leftovers(dir.path()).isEmpty()) << leftovers(dir.path()).join(",").toStdString();
}

TEST(ParadoxPost, ANewRowWithABlankAutoIncrementKeyIsNumberedAndGoesLast) {
  // The long memo sends the post through the whole table's rewrite, its .MB
  // being laid out in blocks other than those a post in place writes.
  const host::TableDef numbered{"PARTS.DB",
                                {{"Id", FieldType::AutoInc, 0},
                                 {"Name", FieldType::Alpha, 20},
                                 {"Notes", FieldType::Memo, 10}},
                                1};
  QTemporaryDir dir;
  const QString path = dir.filePath("PARTS.DB");
  ASSERT_TRUE(px::writeTable(path, numbered, {{1, "one", QVariant()}, {7, "seven", QVariant()}}));
  QByteArray blobs = readFile(dir.filePath("PARTS.MB"));
  blobs[0x0C] = 0x20;
  writeFile(dir.filePath("PARTS.MB"), blobs);
  const Status posted =
      px::postChange(path, {},
                     change(px::RowChange::Kind::Insert, -1,
                            {QVariant(), "eight", QString("memo ").repeated(40)}));
  ASSERT_TRUE(posted) << posted.message().toStdString();
  EXPECT_EQ(idsOf(path), QList<int>({1, 7, 8}));
  expectPxlibAgrees(path);
}

TEST(ParadoxPost, AKeyViolationOrABadRowChangesNothing) {
  QTemporaryDir dir;
  const QString path = dir.filePath("PARTS.DB");
  ASSERT_TRUE(px::writeTable(path, kParts, {{10, "ten", QVariant()}, {30, "thirty", "x"}}));
  const QByteArray before = readFile(path);
  const struct {
    const char* name;
    px::RowChange change;
    Status::Code code;
  } cases[] = {
      {"a key held", change(px::RowChange::Kind::Insert, -1, {30, "again", QVariant()}),
       Status::Code::KeyViolation},
      {"an update onto a key held", change(px::RowChange::Kind::Update, 0, {30, "x", QVariant()}),
       Status::Code::KeyViolation},
      {"text too long", change(px::RowChange::Kind::Insert, -1, {40, QString(21, 'x'), QVariant()}),
       Status::Code::TooLong},
      {"no such row", change(px::RowChange::Kind::Delete, 7), Status::Code::Invalid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Status posted = px::postChange(path, {}, c.change);
    EXPECT_EQ(posted.code(), c.code) << posted.message().toStdString();
    EXPECT_EQ(readFile(path), before);
    EXPECT_TRUE(leftovers(dir.path()).isEmpty());
  }
}

// Every file in `dir` but `except` and the post lock, by name, with its bytes.
QMap<QString, QByteArray> filesIn(const QString& dir, const QString& except) {
  QMap<QString, QByteArray> files;
  for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden)) {
    if (name != except && !keptBetweenPosts(dir, name)) files[name] = readFile(dir + "/" + name);
  }
  return files;
}

TEST(ParadoxPost, AFullDiskFailsThePostWithItsReasonAndLeavesTheTableAsItWas) {
  QTemporaryDir dir;
  const QString disk = dir.filePath("small_disk");
  ASSERT_TRUE(QDir().mkpath(disk));
  QProcess mount;
  mount.start("mount", {"-t", "tmpfs", "-o", "size=16m", "tmpfs", disk});
  if (!mount.waitForFinished() || mount.exitStatus() != QProcess::NormalExit ||
      mount.exitCode() != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here: "
                 << (mount.readAllStandardError().trimmed().toStdString() + " (needs root)");
  struct Unmount {
    QString at;
    ~Unmount() { QProcess::execute("umount", {at}); }
  } unmount{disk};
  const QString path = disk + "/PARTS.DB";
  QList<QVariantList> rows;
  for (int i = 0; i < 1000; ++i)
    rows << QVariantList{i, QString("part %1").arg(i),
                         QString("memo of part %1 ").arg(i).repeated(6)};
  const Status written = px::writeTable(path, kParts, rows);
  ASSERT_TRUE(written) << written.message().toStdString();
  const QMap<QString, QByteArray> before = filesIn(disk, "ballast");
  const qint64 table = readFile(path).size();
  // Room for none of the new files, then for about half of them.
  for (const qint64 room : {qint64(0), table / 2}) {
    SCOPED_TRACE(room);
    QFile::remove(disk + "/ballast");
    QFile ballast(disk + "/ballast");
    ASSERT_TRUE(ballast.open(QIODevice::WriteOnly));
    const QByteArray chunk(64 * 1024, 'b');
    while (QStorageInfo(disk).bytesAvailable() > room + chunk.size())
      ASSERT_EQ(ballast.write(chunk), chunk.size());
    ballast.write(QByteArray(std::max<qint64>(0, QStorageInfo(disk).bytesAvailable() - room), 'b'));
    ballast.close();
    // A key that moves to another block rewrites the table; a new memo is
    // written in place, whose journal finds no room either when there is none.
    QList<px::RowChange> changes{change(px::RowChange::Kind::Update, 10, {5000, "ten", "changed"})};
    if (room == 0)
      changes << change(px::RowChange::Kind::Update, 10,
                        {10, "ten", QString("memo of part %1 ").arg(10).repeated(6)});
    for (const px::RowChange& c : changes) {
      const Status posted = px::postChange(path, {}, c);
      EXPECT_EQ(posted.code(), Status::Code::IoError) << posted.message().toStdString();
      EXPECT_TRUE(posted.message().contains(QString::fromLocal8Bit(strerror(ENOSPC))))
          << posted.message().toStdString();
      EXPECT_EQ(filesIn(disk, "ballast"), before);
      EXPECT_TRUE(leftovers(disk).isEmpty()) << leftovers(disk).join(",").toStdString();
    }
  }
  QFile::remove(disk + "/ballast");
  expectPxlibAgrees(path);
  ASSERT_TRUE(
      px::postChange(path, {}, change(px::RowChange::Kind::Update, 10, {10, "ten", "changed"})));
}

// Kills 30 children posting to the table at `path`, in `dir`, each at a
// random moment, checking the table after each.
void killPosts(const QString& path, const QString& dir) {
  QRandomGenerator random(20261222);
  int next = 0;
  QSet<int> mayKeepName;
  for (int kill = 0; kill < 30; ++kill) {
    SCOPED_TRACE(kill);
    QProcess child;
    child.start(QStringLiteral(POST_CHILD),
                {path, QString::number(next), QStringLiteral("1000"), QStringLiteral("rename")});
    ASSERT_TRUE(child.waitForStarted());
    // Kill at a random moment after its first post, however slowly a loaded
    // machine starts it.
    ASSERT_TRUE(child.waitForReadyRead(30000)) << "the child posted nothing";
    QThread::msleep(random.bounded(0, 100));
    child.kill();
    child.waitForFinished();
    int lastPosted = next - 1;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
      if (line.startsWith("posted ")) lastPosted = line.mid(7).toInt();
    }
    ASSERT_TRUE(px::recoverInterruptedPost(path));
    const QList<int> ids = idsOf(path);
    // The post in flight may have been made before the kill without being said.
    ASSERT_TRUE(ids.size() == lastPosted + 1 || ids.size() == lastPosted + 2)
        << ids.size() << " rows after post " << lastPosted;
    for (int i = 0; i < ids.size(); ++i) ASSERT_EQ(ids[i], i);
    // Each row is renamed in place after it is added, but for one added by
    // a post in flight.
    if (ids.size() == lastPosted + 2) mayKeepName << lastPosted + 1;
    const QList<QByteArray> names = pxlibNames(path);
    ASSERT_EQ(names.size(), ids.size());
    for (int i = 0; i < names.size(); ++i) {
      if (!mayKeepName.contains(i) || names[i] != QByteArray("row ") + QByteArray::number(i)) {
        ASSERT_EQ(names[i], QByteArray("done ") + QByteArray::number(i));
      }
    }
    next = int(ids.size());
    expectPxlibAgrees(path);
    const px::VerifyReport report = px::verifyTable(path);
    ASSERT_TRUE(report.sound()) << findingsOf(report);
    ASSERT_TRUE(leftovers(dir).isEmpty()) << leftovers(dir).join(",").toStdString();
  }
  EXPECT_GE(next, 30) << "each child posted before it was killed";
}

TEST(ParadoxPost, PostsKilledAtAnyMomentLeaveExactlyThePostsThatWereMade) {
  // With a secondary index on Name too, whose blocks posts in place change.
  for (const bool indexed : {false, true}) {
    SCOPED_TRACE(indexed ? "with an index on Name" : "without a secondary index");
    QTemporaryDir dir;
    const QString path = dir.filePath("PARTS.DB");
    ASSERT_TRUE(px::writeTable(path, kParts, {}));
    if (indexed) writeIndex(dir.path(), kParts, 1, {}, {1}, "02");
    killPosts(path, dir.path());
    EXPECT_EQ(px::verifyTable(path).checked.contains("PARTS.X02"), indexed);
  }
}

TEST(ParadoxPost, TwoProcessesPostingToOneTableLoseNoPost) {
  QTemporaryDir dir;
  const QString path = dir.filePath("PARTS.DB");
  ASSERT_TRUE(px::writeTable(path, kParts, {}));
  QProcess first, second;
  first.start(QStringLiteral(POST_CHILD), {path, "0", "15"});
  second.start(QStringLiteral(POST_CHILD), {path, "1000", "15"});
  ASSERT_TRUE(first.waitForFinished(60000) && second.waitForFinished(60000));
  EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
  EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
  QList<int> expected;
  for (int i = 0; i < 15; ++i) expected << i;
  for (int i = 1000; i < 1015; ++i) expected << i;
  EXPECT_EQ(idsOf(path), expected);
  expectPxlibAgrees(path);
}

TEST(ParadoxPost, ARowChangedByAnotherUserSinceItWasReadIsRefused) {
  QTemporaryDir dir;
  const QString path = dir.filePath("PARTS.DB");
  ASSERT_TRUE(px::writeTable(path, kParts, {{10, "ten", QVariant()}, {20, "twenty", QVariant()}}));
  const QVariantList read{10, QString("ten"), QVariant()};
  // Another window posts to the row first.
  px::RowChange other = change(px::RowChange::Kind::Update, 0, {10, "TEN", QVariant()});
  other.expected = read;
  ASSERT_TRUE(px::postChange(path, {}, other));
  const QByteArray between = readFile(path);
  for (auto kind : {px::RowChange::Kind::Update, px::RowChange::Kind::Delete}) {
    px::RowChange mine = change(kind, 0, {10, "Ten", QVariant()});
    mine.expected = read;
    const Status posted = px::postChange(path, {}, mine);
    EXPECT_EQ(posted.code(), Status::Code::Refused);
    EXPECT_TRUE(
        posted.message().contains("the row was changed by another user", Qt::CaseInsensitive));
    EXPECT_TRUE(posted.message().contains("TEN")) << posted.message().toStdString();
    EXPECT_EQ(readFile(path), between);
  }
}

}  // namespace
