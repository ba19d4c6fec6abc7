// Where the engine keeps its main database: beside the tables, and what is
// stale there.
#include "host/tables/coordinating_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "host/tables/cursor.h"
#include "tests/support/work_dir.h"

namespace {

QStringList engineFiles(const QString& directory) {
  return QDir(directory).entryList({".vardeck-*"}, QDir::Files | QDir::Hidden, QDir::Name);
}

void touch(const QString& path) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

// The super-journal of a transaction across tables lives beside the main
// database: in the working directory, which a reboot keeps.
TEST(CoordinatingFile, TheEngineKeepsItsMainDatabaseInTheWorkingDirectory) {
  TempWorkDir dir;
  host::TableCursor list;
  ASSERT_TRUE(list.open(QStringLiteral("PROJLIST.DB")));
  host::Transaction transaction;
  ASSERT_TRUE(transaction.status());
  const QStringList mains = engineFiles(dir.path()).filter(QRegularExpression("\\.main$"));
  EXPECT_EQ(mains.size(), 1) << engineFiles(dir.path()).join(' ').toStdString();
  EXPECT_TRUE(transaction.commit());
}

// A table's rollback journal that names `superJournal` at its end, as
// SQLite leaves it when a transaction across tables stopped before its end.
void writeHotJournal(const QString& path, const QString& superJournal) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  const QByteArray name = QFile::encodeName(superJournal);
  QByteArray bytes(512, '\0');
  bytes += name;
  const auto length = quint32(name.size());
  for (int shift : {24, 16, 8, 0}) bytes += char(length >> shift);
  bytes += QByteArray(4, '\0');
  bytes += QByteArray("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);
  ASSERT_EQ(file.write(bytes), bytes.size());
}

void writeSuperJournal(const QString& path, const QStringList& children) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  for (const QString& child : children) file.write(QFile::encodeName(child) + '\0');
}

// A file whose process died is stale and goes; one locked by a live process
// stays, and so does a super-journal a table's journal still names, which
// SQLite needs to roll that table back; one no journal names goes.
TEST(CoordinatingFile, OnlyStaleFilesAreRemoved) {
  TempWorkDir dir(TempWorkDir::Contents::Empty);
  const QString live = dir.file(".vardeck-1-live.main");
  const QString dead = dir.file(".vardeck-2-dead.main");
  const QString superJournal = dead + "-mj0123ABCD";
  const QString orphan = dir.file(".vardeck-3-gone.main-mj4567EFAB");
  for (const QString& path : {live, dead, dead + "-journal"}) touch(path);
  writeHotJournal(dir.file("PROJLIST.DB-journal"), superJournal);
  writeSuperJournal(superJournal, {dir.file("PROJLIST.DB-journal"), dir.file("OBJTBL.DB-journal")});
  writeSuperJournal(orphan, {dir.file("PICS.DB-journal"), dir.file("OBJTBL.DB-journal")});
  const int held = ::open(QFile::encodeName(live).constData(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  host::CoordinatingFile::removeStale(dir.path());
  ::close(held);
  EXPECT_EQ(engineFiles(dir.path()),
            QStringList({".vardeck-1-live.main", ".vardeck-2-dead.main-mj0123ABCD"}));
}

TEST(CoordinatingFile, ItsOwnFileIsLockedAndRemovedWhenDone) {
  TempWorkDir dir(TempWorkDir::Contents::Empty);
  {
    host::CoordinatingFile file;
    ASSERT_TRUE(file.create(dir.path()));
    EXPECT_EQ(QFileInfo(file.path()).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    host::CoordinatingFile::removeStale(dir.path());
    EXPECT_TRUE(QFile::exists(file.path()));
  }
  EXPECT_TRUE(engineFiles(dir.path()).isEmpty());
}

}  // namespace
