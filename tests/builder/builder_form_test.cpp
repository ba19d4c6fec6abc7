#include <gtest/gtest.h>

#include <QWidget>

#include "tests/builder/builder_session.h"

namespace {

const QString kMustEnter = "stop Error: You must enter a Directory and a Project Name";
const QString kWildcards = "stop Error: Directory MUST end with WILDCARDS (*.*)";

TEST_F(BuilderTest, ShowsItsFieldsAndButtons) {
  BuilderSession session;
  ASSERT_TRUE(session.isOpen());
  EXPECT_EQ(session.form().title(), "Project Builder");
  const struct {
    const char* object;
    QString text;
  } texts[] = {
      {"fDirectory", "Directory:"},  {"fProjectName", "Project Name:"},
      {"fCreator", "Created By:"},   {"fProjectDesc", "Description:"},
      {"butBuild", "Build Project"}, {"butCancel", "Cancel"},
  };
  for (const auto& row : texts) {
    SCOPED_TRACE(row.object);
    EXPECT_EQ(session.form().object(row.object).text(), row.text);
    EXPECT_EQ(session.value(row.object), "");
  }
  for (const char* button : {"butBuild", "butCancel"}) {
    SCOPED_TRACE(button);
    const QFont font = session.form().object(button).widget()->font();
    EXPECT_EQ(font.family(), "Arial");
    EXPECT_EQ(font.pointSize(), 10);
    EXPECT_FALSE(font.bold());
  }
}

TEST_F(BuilderTest, ButtonsStandWhereTheDesignPutsThem) {
  BuilderSession session;
  ASSERT_TRUE(session.isOpen());
  const struct {
    const char* button;
    int x, y, w, h;  // twips
  } buttons[] = {{"butBuild", 900, 2340, 1605, 360}, {"butCancel", 2700, 2340, 1620, 360}};
  for (const auto& row : buttons) {
    SCOPED_TRACE(row.button);
    QWidget* widget = session.form().object(row.button).widget();
    const double perTwip = widget->logicalDpiX() / 1440.0;
    const QRect got = widget->geometry();
    EXPECT_NEAR(got.x(), row.x * perTwip, 1);
    EXPECT_NEAR(got.y(), row.y * perTwip, 1);
    EXPECT_NEAR(got.width(), row.w * perTwip, 1);
    EXPECT_NEAR(got.height(), row.h * perTwip, 1);
  }
}

// A value longer than its field can hold is never cut: the build is
// refused with a box that says why, and nothing is listed or written.
TEST_F(BuilderTest, EntriesRefuseWhatTheirFieldsCannotHoldAndCutNothing) {
  makeFiles(projectPath(), {"A.DB"});
  const struct {
    const char* field;
    int most;
    const char* label;
  } fields[] = {{"fDirectory", 258, "Directory"},
                {"fProjectName", 50, "Project Name"},
                {"fCreator", 50, "Created By"},
                {"fProjectDesc", 100, "Description"}};
  for (const auto& row : fields) {
    SCOPED_TRACE(row.field);
    m_messages.clear();
    BuilderSession session;
    ASSERT_TRUE(session.isOpen());
    session.fill({everyFile(), "Stock", "Ann", "Goods"});
    session.form().object(row.field).setValue(QString());
    // A directory's long path keeps its pattern at the end.
    const QString tooLong = row.field == std::string_view("fDirectory")
                                ? "/" + QString(row.most - 3, 'x') + "*.*"
                                : QString(row.most + 1, 'x');
    session.type(row.field, tooLong);
    session.press("butBuild");
    EXPECT_EQ(session.value(row.field), tooLong) << "the value is never cut";
    EXPECT_EQ(session.result(), "<none>");
    ASSERT_EQ(m_messages.shown.size(), 1);
    EXPECT_EQ(m_messages.shown.first().kind, "stop");
    EXPECT_TRUE(m_messages.shown.first().text.contains(
        QString("\"%1\" holds at most %2 characters").arg(row.label).arg(row.most)))
        << m_messages.shown.first().text.toStdString();
    EXPECT_TRUE(readRows("PROJLIST.DB").isEmpty());
  }
}

TEST_F(BuilderTest, ChecksStopTheBuildBeforeAnythingIsListed) {
  makeFiles(projectPath(), {"A.DB"});
  const struct {
    const char* name;
    Entries entries;
    QString box;
  } cases[] = {
      {"no directory", {"", "Stock", "Ann", "Goods"}, kMustEnter},
      {"no project name", {everyFile(), "", "Ann", "Goods"}, kMustEnter},
      {"neither", {"", "", "", ""}, kMustEnter},
      {"no wildcard", {projectPath() + "/", "Stock", "", ""}, kWildcards},
      {"a bare name", {projectPath() + "/A.DB", "Stock", "", ""}, kWildcards},
  };
  BuilderSession session;
  ASSERT_TRUE(session.isOpen());
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    m_messages.clear();
    session.build(row.entries);
    EXPECT_EQ(shownBoxes(m_messages), QStringList{row.box});
    EXPECT_EQ(session.result(), "<none>");
    EXPECT_FALSE(tableExists("files.db"));
  }
  EXPECT_TRUE(readRows("PROJLIST.DB").isEmpty());
  EXPECT_TRUE(readRows("OBJTBL.DB").isEmpty());

  m_messages.clear();
  session.build({everyFile(), "Stock", "", ""});
  EXPECT_EQ(shownBoxes(m_messages), QStringList{});
  EXPECT_EQ(session.result(), "Complete");
}

TEST_F(BuilderTest, CancelHandsBackCancelAndWritesNothing) {
  makeFiles(projectPath(), {"A.DB"});
  BuilderSession session;
  ASSERT_TRUE(session.isOpen());
  session.fill({everyFile(), "Stock", "Ann", "Goods"});
  session.press("butCancel");
  EXPECT_EQ(session.result(), "Cancel");
  EXPECT_EQ(shownBoxes(m_messages), QStringList{});
  EXPECT_FALSE(tableExists("files.db"));
  EXPECT_TRUE(readRows("PROJLIST.DB").isEmpty());
  EXPECT_TRUE(readRows("OBJTBL.DB").isEmpty());
}

}  // namespace
