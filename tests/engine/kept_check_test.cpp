// SQLite's quick check of a table is kept beside it: a start that finds the
// table as it was checked reads it on that word, and checks it before its
// first write; a table that changed is checked again when it is opened.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QProcess>

#include "tests/support/file_bytes.h"
#include "tests/support/work_dir.h"

namespace {

struct ChildRun {
  int status;
  QString err;
};

// engine_child opens PROJLIST.DB and OBJTBL.DB and appends `rows` projects.
ChildRun appendInChild(const QString& dir, int rows) {
  QProcess child;
  child.start(QStringLiteral(ENGINE_CHILD), {dir, "append", QString::number(rows), "p"});
  child.waitForFinished(60000);
  return {child.exitCode(), QString::fromUtf8(child.readAllStandardError())};
}

// A freelist that counts pages it does not have: SQLite's quick check finds
// it, though every row still reads. The file keeps its size and time.
void spoilFreelistCount(const QString& path) {
  struct stat before {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
  QByteArray bytes = readFile(path);
  bytes[39] = 5;
  writeFile(path, bytes);
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

TEST(KeptCheck, AnUnchangedTableIsReadOnItsWordAndCheckedBeforeItsFirstWrite) {
  TempWorkDir dir;
  ASSERT_EQ(appendInChild(dir.path(), 0).status, 0);
  EXPECT_TRUE(QFile::exists(dir.file(".vardeck-PROJLIST.DB.checked")));
  const QString table = dir.file("PROJLIST.DB");
  spoilFreelistCount(table);
  const QByteArray spoiled = readFile(table);

  const ChildRun read = appendInChild(dir.path(), 0);
  EXPECT_EQ(read.status, 0) << "opened unchecked: " << read.err.toStdString();
  const ChildRun write = appendInChild(dir.path(), 1);
  EXPECT_NE(write.status, 0);
  EXPECT_TRUE(write.err.contains("PROJLIST.DB is damaged")) << write.err.toStdString();
  EXPECT_EQ(readFile(table), spoiled) << "nothing was written";
}

TEST(KeptCheck, ATableChangedSinceItsCheckIsCheckedWhenItOpens) {
  TempWorkDir dir;
  ASSERT_EQ(appendInChild(dir.path(), 0).status, 0);
  const QString table = dir.file("PROJLIST.DB");
  QByteArray bytes = readFile(table);
  bytes[39] = 5;
  writeFile(table, bytes);  // a new modification time
  const ChildRun read = appendInChild(dir.path(), 0);
  EXPECT_NE(read.status, 0);
  EXPECT_TRUE(read.err.contains("PROJLIST.DB is damaged")) << read.err.toStdString();
}

}  // namespace
