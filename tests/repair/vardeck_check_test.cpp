#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "tests/paradox/paradox_test_support.h"
#include "tests/repair/damaged_tables.h"
#include "tests/support/file_bytes.h"

namespace {

struct Outcome {
  int status;
  QString out;
};

Outcome vardeck(const QStringList& arguments) {
  QProcess process;
  process.setStandardInputFile(QProcess::nullDevice());  // no terminal to ask a password on
  process.start(QStringLiteral(VARDECK_CLI), arguments);
  process.waitForFinished(60000);
  return {process.exitCode(),
          QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError())};
}

}  // namespace

TEST(VardeckCheck, ADirectoryIsAsBadAsItsWorstTableAndOurOwnTablesAreLeftAlone) {
  QTemporaryDir dir;
  const QString people = writePeople(dir.path(), 100);
  writeFile(dir.filePath("OURS.DB"), QByteArray("SQLite format 3").append('\0'));
  Outcome run = vardeck({"check", dir.path()});
  EXPECT_EQ(run.status, 0) << run.out.toStdString();
  EXPECT_TRUE(run.out.contains("people.db: 100 records in 2 blocks")) << run.out.toStdString();
  EXPECT_TRUE(run.out.contains("OURS.DB: one of Vardeck's own tables; not checked"));
  EXPECT_EQ(vardeck({"check", dir.filePath("OURS.DB")}).status, 2);

  patchFile(people, [](QByteArray& b) { putLe32At(b, 0x06, 99); });
  run = vardeck({"check", dir.path()});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.out.contains("1 finding")) << run.out.toStdString();
}

// A header whose block count the readers refuse the table for is damaged to
// check as well, whatever the blocks themselves hold.
TEST(VardeckCheck, ReportsTheBlockCountsTheReadersRefuse) {
  for (int blocks : {0, 1, 127}) {
    SCOPED_TRACE(blocks);
    QTemporaryDir dir;
    const QString people = writePeople(dir.path(), 100);
    patchFile(people, [&](QByteArray& b) { putLe16At(b, 0x0C, blocks); });
    EXPECT_EQ(vardeck({"info", people}).status, 2);
    const Outcome run = vardeck({"check", people});
    EXPECT_EQ(run.status, 1) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("people.db: the header")) << run.out.toStdString();
  }
}

// A folder that holds only folders: nothing to work on without -r (its own
// exit status), the tables of the whole tree with it.
TEST(VardeckCheck, DashRWalksATreeAndNothingToCheckHasItsOwnStatus) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkpath("shop/old"));
  ASSERT_TRUE(QDir(dir.path()).mkpath("empty/deeper"));
  writePeople(dir.filePath("shop"), 10);
  writePeople(dir.filePath("shop/old"), 20);
  const QString out = dir.filePath("tree.sqlite");
  struct Case {
    QStringList arguments;
    int flat;
    int tree;
  };
  const Case cases[] = {
      {{"check", dir.path()}, 3, 0},
      {{"info", dir.path()}, 3, 0},
      {{"export", dir.path(), "--to", "sqlite", "-o", out, "--force"}, 3, 0},
      {{"check", dir.filePath("empty")}, 3, 3},
      {{"export", dir.filePath("empty"), "--to", "csv", "-o", dir.filePath("none")}, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    EXPECT_EQ(vardeck(c.arguments).status, c.flat);
    const Outcome run = vardeck(QStringList(c.arguments) << "-r");
    EXPECT_EQ(run.status, c.tree) << run.out.toStdString();
  }
  const Outcome checked = vardeck({"check", "-r", dir.path()});
  EXPECT_TRUE(checked.out.contains("shop/people.db:\n")) << checked.out.toStdString();
  EXPECT_TRUE(checked.out.contains("shop/old/people.db:\n")) << checked.out.toStdString();
  EXPECT_TRUE(checked.out.contains("people.db: 20 records")) << checked.out.toStdString();
  EXPECT_EQ(vardeck({"info", "-r", dir.path()}).out.count("Records: "), 2);
}

TEST(VardeckRepair, WritesBesideTheDamagedTableAndNeverOverAnything) {
  QTemporaryDir dir;
  const QString people = writePeople(dir.path(), 100);
  patchFile(people, [](QByteArray& b) {
    b.truncate(b.size() - 4096 + 6 + 48 * 5);
    const qint64 first = recordOffset(b, 0, kPeopleRecordSize, kPeoplePerBlock);
    b.replace(first + kPeopleRecordSize, 4, b.mid(first, 4));
  });
  Outcome run = vardeck({"repair", people});
  EXPECT_EQ(run.status, 1) << run.out.toStdString();
  EXPECT_TRUE(run.out.contains("records 3-90: recovered whole")) << run.out.toStdString();
  EXPECT_TRUE(run.out.contains("block 2: records 91-100 lost: the file ends inside the block"));
  EXPECT_TRUE(run.out.contains("Recovered 90 of 100 records")) << run.out.toStdString();
  EXPECT_TRUE(run.out.contains("record 2 (block 1): kept apart in people_REPAIRED_KEYVIOL.db"))
      << run.out.toStdString();
  EXPECT_TRUE(QFileInfo::exists(dir.filePath("people_REPAIRED.db")));
  EXPECT_TRUE(QFileInfo::exists(dir.filePath("people_REPAIRED.px")));
  EXPECT_TRUE(QFileInfo::exists(dir.filePath("people_REPAIRED_KEYVIOL.db")));
  EXPECT_EQ(vardeck({"check", dir.filePath("people_REPAIRED.db")}).status, 0);

  const QByteArray before = readFile(dir.filePath("people_REPAIRED.db"));
  run = vardeck({"repair", people});
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.out.contains("exists already")) << run.out.toStdString();
  EXPECT_EQ(readFile(dir.filePath("people_REPAIRED.db")), before);
  EXPECT_EQ(vardeck({"repair", people, "-o", people}).status, 2);

  // Another name, in another case: the family follows it.
  run = vardeck({"repair", people, "-o", dir.filePath("Renamed.DB")});
  EXPECT_EQ(run.status, 1) << run.out.toStdString();
  EXPECT_TRUE(QFileInfo::exists(dir.filePath("Renamed.PX")));
  EXPECT_TRUE(QFileInfo::exists(dir.filePath("Renamed.MB")));
  EXPECT_EQ(vardeck({"check", dir.filePath("Renamed.DB")}).status, 0);
}

TEST(VardeckCheck, AProtectedTableIsCheckedWithItsPasswordFileAndRefusedWithout) {
  SKIP_WITHOUT_FIXTURES();
  const QString table = paradoxFixture("encrypt/encrypted.db");
  QTemporaryDir dir;
  auto passwordFile = [&](const QByteArray& password) {
    const QString path = dir.filePath(QString::fromLatin1(password));
    writeFile(path, password + "\n");
    return path;
  };
  Outcome run = vardeck({"check", table});
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(
      run.out.contains("encrypted.db is protected by a password: give it with "
                       "--password-file, or run on a terminal"))
      << run.out.toStdString();
  run = vardeck({"check", table, "--password-file", passwordFile("123")});
  EXPECT_EQ(run.status, 0) << run.out.toStdString();
  EXPECT_TRUE(run.out.contains("encrypted.db: 4 records in 1 block;")) << run.out.toStdString();
  run = vardeck({"check", table, "--password-file", passwordFile("wrong")});
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.out.contains("The password for encrypted.db is not right"))
      << run.out.toStdString();
  run = vardeck({"check", table, "--password", "123"});
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.out.contains("Unknown option --password.")) << run.out.toStdString();

  const QString repaired = dir.filePath("REPAIRED.DB");
  run = vardeck({"repair", table, "-o", repaired});
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.out.contains("encrypted.db is protected by a password")) << run.out.toStdString();
  EXPECT_FALSE(QFileInfo::exists(repaired));
  run = vardeck({"repair", table, "-o", repaired, "--password-file", passwordFile("123")});
  EXPECT_EQ(run.status, 0) << run.out.toStdString();
  EXPECT_EQ(vardeck({"check", repaired, "--password-file", passwordFile("123")}).status, 0);
}
