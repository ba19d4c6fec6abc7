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

// A file whose process died is stale and goes; one locked by a live process
// stays, and so do super-journals, which SQLite still needs to roll back.
TEST(CoordinatingFile, OnlyStaleFilesAreRemoved) {
  TempWorkDir dir(TempWorkDir::Contents::Empty);
  const QString live = dir.file(".vardeck-1-live.main");
  const QString dead = dir.file(".vardeck-2-dead.main");
  const QString superJournal = dead + "-mj0123ABCD";
  for (const QString& path : {live, dead, dead + "-journal", superJournal}) touch(path);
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
