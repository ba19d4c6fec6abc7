#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include "tests/builder/builder_session.h"
#include "tests/support/refused_rows.h"

namespace {

const QString kCouldNotOpen = "stop Error: Could not open table, aborting...";

TEST_F(BuilderTest, ATableThatDoesNotOpenStopsTheBuildBeforeAnyWrite) {
  makeFiles(projectPath(), {"A.DB"});
  for (const char* table : {"OBJTBL.DB", "PICS.DB", "PROJLIST.DB"}) {
    SCOPED_TRACE(table);
    TempWorkDir work;
    ASSERT_TRUE(QFile::rename(work.file(table), work.file(QString(table) + ".away")));
    host::RecordingMessages messages;
    BuilderSession session;
    ASSERT_TRUE(session.isOpen());
    session.build({everyFile(), "Stock", "", ""});
    EXPECT_EQ(shownBoxes(messages), QStringList{kCouldNotOpen});
    EXPECT_EQ(session.result(), "<none>");
    EXPECT_TRUE(tableExists("files.db"));
    // The listing is named as the other tables are, in capitals.
    EXPECT_TRUE(QDir(QDir::currentPath()).entryList(QDir::Files).contains("FILES.DB"));
    ASSERT_TRUE(QFile::rename(work.file(QString(table) + ".away"), work.file(table)));
    EXPECT_TRUE(readRows("PROJLIST.DB").isEmpty());
    EXPECT_TRUE(readRows("OBJTBL.DB").isEmpty());
  }
}

// The table refuses one object's row, as a full disk or a damaged file
// would, after others have been posted.
TEST_F(BuilderTest, ABuildThatFailsPartWayLeavesNothingOfItself) {
  makeFiles(projectPath(), {"A.DB"});
  {
    BuilderSession session;
    session.build({everyFile(), "Earlier", "", ""});
    ASSERT_EQ(session.result(), "Complete");
  }
  makeFiles(projectPath(), {"B.FSL", "C.RSL", "CC.DB", "D.QBE", "E.DBF"});
  refuseRowsWhere("OBJTBL.DB", "NEW.ObjName = 'CC.DB'");

  BuilderSession session;
  ASSERT_TRUE(session.isOpen());
  session.build({everyFile(), "Stock", "Ann", "Goods"});
  EXPECT_EQ(session.result(), "<none>");
  ASSERT_EQ(m_messages.shown.size(), 1);
  EXPECT_EQ(m_messages.shown.first().kind, "stop");
  EXPECT_EQ(m_messages.shown.first().title, "Error");
  EXPECT_TRUE(m_messages.shown.first().text.contains("refused here"))
      << m_messages.shown.first().text.toStdString();

  const QList<TableRow> projects = readRows("PROJLIST.DB");
  ASSERT_EQ(projects.size(), 1);
  EXPECT_EQ(at(projects.first(), "Project").toString(), "Earlier");
  const QList<TableRow> objects = readRows("OBJTBL.DB");
  ASSERT_EQ(objects.size(), 1);
  EXPECT_EQ(at(objects.first(), "Project").toString(), "Earlier");

  // The dialog stays open for the user to put it right and build again.
  acceptEveryRow("OBJTBL.DB");
  m_messages.clear();
  session.press("butBuild");
  EXPECT_EQ(session.result(), "Complete");
  EXPECT_EQ(shownBoxes(m_messages), QStringList{});
  EXPECT_EQ(readRows("PROJLIST.DB").size(), 2);
  EXPECT_EQ(readRows("OBJTBL.DB").size(), 7);
}

// FILES.DB still holds the last build's listing then; catalogued under the
// new project it would give that project another directory's objects.
TEST_F(BuilderTest, AListingThatFailsStopsTheBuild) {
  makeFiles(projectPath(), {"A.DB"});
  {
    BuilderSession session;
    session.build({everyFile(), "Earlier", "", ""});
    ASSERT_EQ(session.result(), "Complete");
  }
  BuilderSession session;
  ASSERT_TRUE(session.isOpen());
  session.build({projectPath() + "/no such directory/*.*", "Stock", "", ""});
  EXPECT_EQ(session.result(), "<none>");
  ASSERT_EQ(m_messages.shown.size(), 1);
  EXPECT_EQ(m_messages.shown.first().kind, "stop");
  EXPECT_EQ(m_messages.shown.first().title, "Error");
  EXPECT_TRUE(m_messages.shown.first().text.contains("no such directory"))
      << m_messages.shown.first().text.toStdString();
  EXPECT_EQ(readRows("PROJLIST.DB").size(), 1);
  EXPECT_EQ(readRows("OBJTBL.DB").size(), 1);
}

const char kChildWorkDir[] = "VARDECK_BUILD_CHILD_WORK_DIR";
const char kChildPattern[] = "VARDECK_BUILD_CHILD_PATTERN";

// The build that KilledBuild runs in a process of its own and kills.
TEST(KilledBuildChild, RunsTheBuild) {
  const QString workDir = qEnvironmentVariable(kChildWorkDir);
  if (workDir.isEmpty()) GTEST_SKIP() << "runs only as the process that KilledBuild kills";
  ASSERT_TRUE(QDir::setCurrent(workDir));
  host::RecordingMessages messages;
  BuilderSession session;
  ASSERT_TRUE(session.isOpen());
  session.build({qEnvironmentVariable(kChildPattern), "Killed", "", ""});
  EXPECT_EQ(session.result(), "Complete");
}

class KilledBuild : public ::testing::Test {
 protected:
  static constexpr int kFiles = 20000;
  static constexpr int kObjects = kFiles / 5;

  void SetUp() override {
    QStringList names;
    const char* endings[] = {".DB", ".FSL", ".RSL", ".QBE", ".DBF"};
    for (int i = 0; i < kFiles; ++i) {
      names << QString("F%1%2").arg(i, 5, 10, QChar('0')).arg(i % 5 ? ".TXT" : endings[i / 5 % 5]);
    }
    makeFiles(m_project.path(), names);
  }

  // Runs the build in a child process. With `killAfterMs` zero or more, kills
  // it that long after the project row's journal appears, that is once the
  // build's transaction has begun to write.
  void runChild(const QString& workDir, int killAfterMs) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kChildWorkDir, workDir);
    environment.insert(kChildPattern, m_project.path() + "/*.*");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=KilledBuildChild.RunsTheBuild"});
    ASSERT_TRUE(child.waitForStarted());
    if (killAfterMs >= 0) {
      const QString journal = QDir(workDir).filePath("PROJLIST.DB-journal");
      while (!QFileInfo::exists(journal) && !child.waitForFinished(1)) {
      }
      if (!child.waitForFinished(killAfterMs)) child.kill();
    }
    if (child.state() != QProcess::NotRunning) {
      ASSERT_TRUE(child.waitForFinished(120000));
    }
    if (killAfterMs < 0) {
      EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
      EXPECT_EQ(child.exitCode(), 0);
    }
  }

  QTemporaryDir m_project;
};

TEST_F(KilledBuild, LeavesTheTablesWholeOrEmpty) {
  {
    TempWorkDir work;
    runChild(work.path(), -1);
    EXPECT_EQ(readRows("PROJLIST.DB").size(), 1);
    EXPECT_EQ(readRows("OBJTBL.DB").size(), kObjects);
  }
  for (int killAfter : {0, 5, 20, 50, 100, 200}) {
    SCOPED_TRACE(QString("killed %1 ms into the build").arg(killAfter).toStdString());
    TempWorkDir work;
    runChild(work.path(), killAfter);
    const qsizetype projects = readRows("PROJLIST.DB").size();
    const qsizetype objects = readRows("OBJTBL.DB").size();
    EXPECT_TRUE((projects == 0 && objects == 0) || (projects == 1 && objects == kObjects))
        << projects << " project rows, " << objects << " object rows";
    EXPECT_EQ(readRows("PICS.DB").size(), 5);
  }
}

}  // namespace
