// Start-up and closing of the main window, and which rows its list shows.
#include <sqlite3.h>

#include <QAccessible>
#include <QDir>
#include <QImage>
#include <QWidget>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <functional>

#include "forms/main/main_layout.h"
#include "forms/main/startup_checks.h"
#include "host/tables/cursor.h"
#include "tests/main/main_window_fixture.h"
#include "tests/support/short_busy_timeout.h"

namespace {

class StartupTest : public MainWindowTest {
 protected:
  void addMixedCatalogue() {
    addCatalogueRows({
        {"Ledger", "Tables", "ZETA.DB"},
        {"Ledger", "Tables", "ALPHA.DB"},
        {"Ledger", "D-Tables", "ALPHA.DBF"},
        {"Ledger", "Forms", "ENTRY.FSL"},
        {"Ledger", "Tables", "MIDDLE.DB"},
        {"Payroll", "Tables", "BETA.DB"},
        {"Payroll", "Forms", "STAFF.FSL"},
    });
  }
};

TEST_F(StartupTest, ListsTheCurrentProjectsTablesSortedByName) {
  addMixedCatalogue();
  setCurrentProject("Ledger", "/data/ledger/");
  openWindow();
  EXPECT_EQ(window().CurrentObj(), "butTable");
  EXPECT_EQ(window().CurrentType(), "Tables");
  EXPECT_EQ(window().CurrentProj(), "Ledger");
  EXPECT_EQ(window().CurrentDir(), "/data/ledger/");
  EXPECT_EQ(listedNames(), QStringList({"ALPHA.DB", "MIDDLE.DB", "ZETA.DB"}));
  EXPECT_EQ(currentRow(), 0);
  EXPECT_TRUE(m_messages.shown.isEmpty());
}

TEST_F(StartupTest, ProjectWithoutTablesStartsEmpty) {
  addCatalogueRows({{"Ledger", "Forms", "ENTRY.FSL"}, {"Payroll", "Tables", "BETA.DB"}});
  setCurrentProject("Ledger", "/data/ledger/");
  openWindow();
  EXPECT_TRUE(listedNames().isEmpty());
  EXPECT_EQ(currentRow(), -1);
  click("butForm");
  EXPECT_EQ(listedNames(), QStringList({"ENTRY.FSL"}));
}

// With no project current, the empty list says where the first command is,
// drawn in its rows and told to screen readers; an empty project says nothing.
TEST_F(StartupTest, EmptyListSaysHowToBuildTheFirstProject) {
  const QString hint = "No project yet: right-click or press Shift+F10, then Build Project";
  const auto listSays = [this] {
    QWidget* list = window().object("OBJTBL").widget();
    return QAccessible::queryAccessibleInterface(list)->text(QAccessible::Description);
  };
  const auto inkedPixels = [this] {
    const QImage shown = window().object("OBJTBL").widget()->grab().toImage();
    int inked = 0;
    for (int y = 4; y < shown.height() - 4; ++y)
      for (int x = 4; x < shown.width() - 4; ++x) inked += shown.pixelColor(x, y) != Qt::white;
    return inked;
  };
  openWindow();
  ASSERT_TRUE(window().CurrentProj().isEmpty());
  EXPECT_EQ(listSays(), hint);
  EXPECT_GT(inkedPixels(), 100);
  click("butForm");
  EXPECT_EQ(listSays(), hint);
  window().close();

  setCurrentProject("Ledger", "/data/ledger/");
  openWindow();
  EXPECT_TRUE(listedNames().isEmpty());
  EXPECT_FALSE(listSays().contains("No project yet")) << listSays().toStdString();
  EXPECT_EQ(inkedPixels(), 0);
}

TEST_F(StartupTest, MissingIniWarnsAtStartUpAndAtClosing) {
  addMixedCatalogue();
  ASSERT_TRUE(QFile::remove(m_work.file("PROINI.DB")));
  openWindow();
  const QStringList warning = {"Initialization database not opened!"};
  EXPECT_EQ(m_messages.texts("information"), warning);
  EXPECT_EQ(m_messages.shown.first().title, "Warning");
  EXPECT_TRUE(window().CurrentProj().isEmpty());
  EXPECT_TRUE(window().CurrentDir().isEmpty());
  for (const mainform::Category& category : mainform::categories()) {
    SCOPED_TRACE(std::string(category.box));
    click(category.box);
    EXPECT_TRUE(listedNames().isEmpty());
  }
  m_messages.clear();
  window().close();
  EXPECT_EQ(m_messages.texts("information"), warning);
  EXPECT_FALSE(window().isShown());
}

TEST_F(StartupTest, ClosingBringsTablesBack) {
  addMixedCatalogue();
  setCurrentProject("Ledger", "/data/ledger/");
  openWindow();
  click("butForm");
  ASSERT_EQ(window().CurrentObj(), "butForm");
  window().close();
  EXPECT_EQ(pressedBoxes(), "butTable");
  EXPECT_EQ(window().CurrentType(), "Tables");
  EXPECT_EQ(window().object("textCurrent").text(), "Tables");
  EXPECT_TRUE(window().object("dTable").isVisible());
  EXPECT_FALSE(window().object("dForm").isVisible());
  EXPECT_TRUE(m_messages.shown.isEmpty());
}

TEST_F(StartupTest, ClosingWithTablesSelectedLeavesTheList) {
  addMixedCatalogue();
  setCurrentProject("Ledger", "/data/ledger/");
  openWindow();
  window().object("OBJTBL").setCurrentRow(2);
  window().close();
  EXPECT_EQ(currentRow(), 2);
  EXPECT_EQ(pressedBoxes(), "butTable");
}

// Each start reads PROINI.DB afresh: what an earlier window showed is gone.
TEST_F(StartupTest, NextStartReadsTheCurrentProjectAfresh) {
  addMixedCatalogue();
  setCurrentProject("Ledger", "/data/ledger/");
  openWindow();
  click("butForm");
  window().close();
  setCurrentProject("Payroll", "/data/payroll/");
  openWindow();
  EXPECT_EQ(window().CurrentType(), "Tables");
  EXPECT_EQ(listedNames(), QStringList({"BETA.DB"}));
}

}  // namespace

namespace {

// A table that cannot be used is told once at start-up, by name and why,
// and is not written to (a build refuses it).
TEST(StartupChecks, ATableThatCannotBeUsedIsToldOnceByNameAndReason) {
  using Spoil = std::function<void(const QString& path)>;
  const auto writeBytes = [](const QByteArray& bytes) {
    return [bytes](const QString& path) {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      file.write(bytes);
    };
  };
  const struct {
    const char* name;
    const char* table;
    Spoil spoil;
    const char* reason;
  } cases[] = {
      {"missing", "OBJTBL.DB", [](const QString& path) { ASSERT_TRUE(QFile::remove(path)); },
       "does not exist"},
      {"empty", "OBJTBL.DB", writeBytes({}), "OBJTBL.DB"},
      {"garbage", "OBJTBL.DB", writeBytes(QByteArray(4096, '\x5a')), "it is damaged ("},
      {"a directory", "OBJTBL.DB",
       [](const QString& path) {
         ASSERT_TRUE(QFile::remove(path));
         ASSERT_TRUE(QDir().mkdir(path));
       },
       "OBJTBL.DB"},
      {"of another table's fields", "OBJTBL.DB",
       [](const QString& path) {
         ASSERT_TRUE(QFile::remove(path));
         ASSERT_TRUE(host::createTable(
             path, host::TableDef{"OBJTBL.DB", {{"Other", host::FieldType::Alpha, 10}}, 0}));
       },
       "it has no field Project"},
      {"cut in half", "PROJLIST.DB",
       [](const QString& path) { ASSERT_TRUE(QFile::resize(path, QFileInfo(path).size() / 2)); },
       "PROJLIST.DB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempWorkDir work;
    for (int i = 0; i < 200; ++i) registerProject(QStringLiteral("P%1").arg(i), "/p/");
    c.spoil(work.file(c.table));
    host::RecordingMessages messages;
    mainform::MainForm form;
    ASSERT_TRUE(form.build());
    form.show();
    // Told once the first frame is on the screen, never holding it back.
    EXPECT_TRUE(messages.texts("information").isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.texts("information").isEmpty(); }, 5000));
    const QStringList told = messages.texts("information");
    ASSERT_EQ(told.size(), 1) << told.join(" | ").toStdString();
    EXPECT_TRUE(told[0].contains(QString::fromLatin1(c.table) + ": ")) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(QString::fromLatin1(c.reason))) << told[0].toStdString();
    form.close();
  }
}

// PROINI.DB held locked by another connection: its box comes, then the
// reason, and the lock is waited for once, not again for the check.
TEST(StartupChecks, AnIniHeldLockedIsToldWithItsReason) {
  const ShortBusyTimeout shortWaits;
  TempWorkDir work;
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(work.file("PROINI.DB")).constData(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  host::RecordingMessages messages;
  mainform::MainForm form;
  ASSERT_TRUE(form.build());
  form.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return messages.texts("information").size() >= 2; }, 5000));
  const QString reason =
      "PROINI.DB: Cannot open PROINI.DB: another process has it locked (database is locked)";
  EXPECT_EQ(messages.texts("information"),
            QStringList({"Initialization database not opened!",
                         "These tables cannot be used:\n" + reason}));
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  // The check tells the start-up's own failure and does not open PROINI.DB again.
  EXPECT_EQ(mainform::unusableTables(host::Status::error(
                host::Status::Code::Busy,
                "Cannot open PROINI.DB: another process has it locked (database is locked)")),
            reason);
  EXPECT_EQ(mainform::unusableTables(host::Status::ok()), QString());
  form.close();
}

}  // namespace
