// The pop-up menu and the project commands, with the real dialogs where
// they are built and a missing dialog where they are not.
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "host/forms/open_forms.h"
#include "tests/main/main_window_fixture.h"
#include "tests/support/read_only.h"

namespace {

const QString kLedgerMenu =
    "Ledger\n[/data/ledger/..]\n-\nBuild Project\nChange Project\n-\nAbout\nExit";

bool pluginsBuilt() {
  const QDir forms(host::formsDirectory());
  for (const char* name : {"kilnset", "pickmere", "tweakel"}) {
    if (forms.entryList({QString("*%1*").arg(name)}, QDir::Files).isEmpty()) return false;
  }
  return true;
}

class ProjectCommandsTest : public MainWindowTest {
 protected:
  void SetUp() override {
    addCatalogueRows({
        {"Ledger", "Tables", "ACCOUNTS.DB"},
        {"Ledger", "Forms", "ENTRY.FSL"},
        {"Payroll", "Tables", "STAFF.DB"},
    });
    registerProject("Ledger", "/data/ledger/");
    registerProject("Payroll", "/data/payroll/");
    setCurrentProject("Ledger", "/data/ledger/");
  }

  // Runs `drive` on each dialog once its wait has begun.
  void driveDialogs(std::function<void(host::Form&)> drive) {
    host::setFormOpenedHook([this, drive](host::Form& dialog) {
      m_opened << QString::fromUtf8(dialog.page().formName);
      host::Form* form = &dialog;
      QTimer::singleShot(0, form, [drive, form] { drive(*form); });
    });
  }

  QStringList m_opened;
};

void press(host::Form& form, std::string_view button) {
  QWidget* widget = form.object(button).widget();
  ASSERT_NE(widget, nullptr) << button;
  QTest::mouseClick(widget, Qt::LeftButton);
}

void typeInto(host::Form& form, std::string_view field, const QString& text) {
  QWidget* widget = form.object(field).widget();
  ASSERT_NE(widget, nullptr) << field;
  auto* edit = qobject_cast<QLineEdit*>(widget) ? qobject_cast<QLineEdit*>(widget)
                                                : widget->findChild<QLineEdit*>();
  ASSERT_NE(edit, nullptr) << field;
  QTest::mouseClick(edit, Qt::LeftButton);
  edit->selectAll();
  QTest::keyClicks(edit, text);
}

// In the browser: the row of `project` made current and double-clicked.
void chooseProject(host::Form& browser, const QString& project) {
  host::FormObject list = browser.object("PROJLIST");
  for (int row = 0; row < list.rowCount(); ++row) {
    list.setCurrentRow(row);
    if (list.fieldValue("Project").toString() == project) {
      browser.object("Project").run(host::Event::MouseDouble);
      return;
    }
  }
  ADD_FAILURE() << "no project " << project.toStdString() << " in the browser";
  press(browser, "butCancel");
}

TEST_F(ProjectCommandsTest, RightPressAnywhereBringsTheSameMenu) {
  openWindow();
  const struct {
    const char* name;
    std::function<void()> press;
  } cases[] = {
      {"a picture cell", [this] { rightPressList(0, 200); }},
      {"a name cell", [this] { rightPressList(0, 1000); }},
      {"a category box", [this] { rightPress("butQuery"); }},
      {"a button", [this] { rightPress("butOpen"); }},
      {"the empty page",
       [this] {
         rightPress({}, {240, 265});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_messages.clear();
    c.press();
    EXPECT_EQ(m_messages.texts("menu"), QStringList{kLedgerMenu});
    EXPECT_EQ(m_messages.shown.size(), 1) << "a dismissed menu runs nothing";
  }
  EXPECT_EQ(window().CurrentProj(), "Ledger");
}

TEST_F(ProjectCommandsTest, EmptyDirectoryShowsBracketsAlone) {
  setCurrentProject("Loose", "");
  openWindow();
  rightPress("butTable");
  EXPECT_EQ(m_messages.texts("menu"),
            QStringList{"Loose\n[..]\n-\nBuild Project\nChange Project\n-\nAbout\nExit"});
}

TEST_F(ProjectCommandsTest, AboutAndExit) {
  openWindow();
  m_messages.menuChoices << "About";
  rightPress("butTable");
  ASSERT_EQ(m_messages.shown.size(), 2);
  EXPECT_EQ(m_messages.shown[1].kind, "information");
  EXPECT_EQ(m_messages.shown[1].title, "About Vardeck");
  const QStringList lines = m_messages.shown[1].text.split('\n');
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0], "Build 1.10");
  EXPECT_EQ(lines[1], "March, 1993");
  EXPECT_TRUE(lines[2].startsWith("Problems?: ")) << lines[2].toStdString();
  // A place that ships with the program (the install test reads it there).
  EXPECT_TRUE(lines[2].contains("REPORTING PROBLEMS in \"man brimlow\"")) << lines[2].toStdString();


  click("butForm");
  m_messages.menuChoices << "Exit";
  rightPress("butForm");
  EXPECT_FALSE(window().isShown());
  EXPECT_EQ(pressedBoxes(), "butTable") << "closing steps ran";
}

TEST_F(ProjectCommandsTest, DialogsThatDoNotOpen) {
  QTemporaryDir noForms;
  const QString formsDir = host::formsDirectory();
  host::setFormsDirectory(noForms.path());
  openWindow();
  const struct {
    const char* name;
    void (mainform::MainForm::*command)();
    QStringList shown;  // kind: title: text
  } cases[] = {
      {"build",
       &mainform::MainForm::BuildProject,
       {"stop: Error: Could not open form!", "status: : New project not generated"}},
      {"change",
       &mainform::MainForm::ChangeProject,
       {"stop: Error: Could not open form!", "status: : Project not changed..."}},
      {"modify", &mainform::MainForm::ModifyProject, {"stop: Nope!: Couldn't open form!"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_messages.clear();
    (window().*c.command)();
    QStringList shown;
    for (const auto& s : m_messages.shown) shown << s.kind + ": " + s.title + ": " + s.text;
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(window().CurrentProj(), "Ledger");
    EXPECT_EQ(listedNames(), QStringList({"ACCOUNTS.DB"}));
  }
  host::setFormsDirectory(formsDir);
}

class RealDialogsTest : public ProjectCommandsTest {
 protected:
  void SetUp() override {
    if (!pluginsBuilt())
      GTEST_SKIP() << "the dialog plug-ins are not built in "
                   << host::formsDirectory().toStdString();
    ProjectCommandsTest::SetUp();
    openWindow();
  }

  // A project directory with a table, two forms and a file of no kind.
  QString makeProjectDirectory() {
    const QString dir = m_work.file("newproj");
    QDir().mkpath(dir);
    for (const char* name : {"CLIENTS.DB", "ORDER.FSL", "INVOICE.FSL", "notes.txt"}) {
      QFile file(dir + "/" + name);
      file.open(QIODevice::WriteOnly);
    }
    return dir + "/";
  }

  void fillBuilder(host::Form& builder, const QString& directory) {
    typeInto(builder, "fDirectory", directory + "*.*");
    typeInto(builder, "fProjectName", "Orders");
    typeInto(builder, "fCreator", "Ann");
    typeInto(builder, "fProjectDesc", "Order entry");
  }
};

TEST_F(RealDialogsTest, CancellingTheBuilderAsksNothing) {
  driveDialogs([](host::Form& dialog) { press(dialog, "butCancel"); });
  m_messages.menuChoices << "Build Project";
  rightPress("butTable");
  EXPECT_EQ(m_opened, QStringList({"kilnset"}));
  EXPECT_EQ(m_messages.texts("status"), QStringList({"New project not generated"}));
  EXPECT_TRUE(m_messages.texts("question").isEmpty());
}

TEST_F(RealDialogsTest, BuildThenChangeKeepsTheCategory) {
  const QString directory = makeProjectDirectory();
  click("butForm");
  driveDialogs([this, directory](host::Form& dialog) {
    if (dialog.page().formName == "kilnset") {
      fillBuilder(dialog, directory);
      press(dialog, "butBuild");
    } else {
      chooseProject(dialog, "Orders");
    }
  });
  m_messages.answers << "Yes";
  m_messages.menuChoices << "Build Project";
  rightPress("butForm");
  EXPECT_EQ(m_opened, QStringList({"kilnset", "pickmere"}));
  ASSERT_EQ(m_messages.texts("question"), QStringList({"Do you wish to change projects?"}));
  EXPECT_EQ(window().CurrentProj(), "Orders");
  EXPECT_EQ(window().CurrentDir(), directory);
  EXPECT_EQ(window().CurrentObj(), "butForm");
  EXPECT_EQ(listedNames(), QStringList({"INVOICE.FSL", "ORDER.FSL"}));
  EXPECT_EQ(currentRow(), 0);
}

TEST_F(RealDialogsTest, AnswerOtherThanYesKeepsTheProject) {
  const QString directory = makeProjectDirectory();
  driveDialogs([this, directory](host::Form& dialog) {
    fillBuilder(dialog, directory);
    press(dialog, "butBuild");
  });
  m_messages.answers << "No";
  window().BuildProject();
  EXPECT_EQ(m_opened, QStringList({"kilnset"}));
  EXPECT_TRUE(registeredProjects().contains("Orders"));
  EXPECT_EQ(window().CurrentProj(), "Ledger");
  EXPECT_EQ(storedCurrentProject(), "Ledger");
  EXPECT_EQ(listedNames(), QStringList({"ACCOUNTS.DB"}));
}

TEST_F(RealDialogsTest, CancellingTheBrowserChangesNothing) {
  driveDialogs([](host::Form& dialog) { press(dialog, "butCancel"); });
  m_messages.menuChoices << "Change Project";
  rightPress("butTable");
  EXPECT_EQ(m_messages.texts("status"), QStringList({"Project not changed..."}));
  EXPECT_EQ(window().CurrentProj(), "Ledger");
}

TEST_F(RealDialogsTest, ChangeProjectListsTheChosenProject) {
  driveDialogs([](host::Form& dialog) { chooseProject(dialog, "Payroll"); });
  window().ChangeProject();
  EXPECT_EQ(window().CurrentProj(), "Payroll");
  EXPECT_EQ(window().CurrentDir(), "/data/payroll/");
  EXPECT_EQ(listedNames(), QStringList({"STAFF.DB"}));
}

// The browser itself cannot write then, and the window keeps its state.
TEST_F(RealDialogsTest, IniGoneAfterTheBrowser) {
  driveDialogs([this](host::Form& dialog) {
    QFile::remove(m_work.file("PROINI.DB"));
    chooseProject(dialog, "Payroll");
  });
  window().ChangeProject();
  EXPECT_EQ(m_messages.texts("stop").last(), "Could not open table, aborting...");
  EXPECT_EQ(window().CurrentProj(), "Ledger");
  EXPECT_EQ(listedNames(), QStringList({"ACCOUNTS.DB"}));
}

TEST_F(RealDialogsTest, F2RenamesTheProjectEverywhere) {
  driveDialogs([](host::Form& dialog) {
    typeInto(dialog, "CurrentProject1", "General Ledger");
    press(dialog, "butConfirm");
  });
  QTest::keyClick(window().window(), Qt::Key_F2);
  EXPECT_EQ(m_opened, QStringList({"tweakel"}));
  EXPECT_EQ(m_messages.texts("status"), QStringList({"Project name was changed!"}));
  EXPECT_EQ(m_messages.texts("information"),
            QStringList({"Could not attach to form General Ledger"}));
  EXPECT_EQ(window().CurrentProj(), "General Ledger");
  EXPECT_EQ(listedNames(), QStringList({"ACCOUNTS.DB"}));
  EXPECT_EQ(catalogueKeys(),
            QStringList({"General Ledger/Forms/ENTRY.FSL", "General Ledger/Tables/ACCOUNTS.DB",
                         "Payroll/Tables/STAFF.DB"}));
  EXPECT_EQ(registeredProjects(), QStringList({"General Ledger", "Payroll"}));
  EXPECT_EQ(storedCurrentProject(), "General Ledger");
}

// The same object catalogued under both names: the new name's row stays.
TEST_F(RealDialogsTest, RenameOntoRowsTheCatalogueHolds) {
  addCatalogueRows({{"Payroll", "Forms", "ENTRY.FSL"}});
  driveDialogs([](host::Form& dialog) {
    typeInto(dialog, "CurrentProject1", "Payroll");
    press(dialog, "butConfirm");
  });
  window().ModifyProject();
  EXPECT_EQ(catalogueKeys(), QStringList({"Payroll/Forms/ENTRY.FSL", "Payroll/Tables/ACCOUNTS.DB",
                                          "Payroll/Tables/STAFF.DB"}));
  EXPECT_EQ(window().CurrentProj(), "Payroll");
  EXPECT_EQ(listedNames(), QStringList({"ACCOUNTS.DB", "STAFF.DB"}));
}

// A rename that cannot be whole moves nothing and gives PROINI.DB its old
// name back.
TEST_F(RealDialogsTest, RenameThatCannotBeWholeMovesNothing) {
  driveDialogs([this](host::Form& dialog) {
    typeInto(dialog, "CurrentProject1", "General Ledger");
    press(dialog, "butConfirm");
    QFile::remove(m_work.file("PROJLIST.DB"));
  });
  const QStringList before = catalogueKeys();
  window().ModifyProject();
  ASSERT_EQ(m_messages.texts("stop").size(), 1);
  EXPECT_TRUE(m_messages.texts("stop")[0].startsWith("The project keeps its name \"Ledger\""));
  EXPECT_EQ(catalogueKeys(), before);
  EXPECT_EQ(storedCurrentProject(), "Ledger");
  EXPECT_EQ(window().CurrentProj(), "Ledger");
  EXPECT_EQ(listedNames(), QStringList({"ACCOUNTS.DB"}));
}

TEST_F(RealDialogsTest, RenameWithoutTheCatalogueMovesNothing) {
  driveDialogs([this](host::Form& dialog) {
    typeInto(dialog, "CurrentProject1", "General Ledger");
    press(dialog, "butConfirm");
    QFile::remove(m_work.file("OBJTBL.DB"));
  });
  window().ModifyProject();
  EXPECT_TRUE(m_messages.texts("information").contains("Could not attach to object table"));
  EXPECT_EQ(storedCurrentProject(), "Ledger");
  EXPECT_EQ(window().CurrentProj(), "Ledger");
  EXPECT_EQ(registeredProjects(), QStringList({"Ledger", "Payroll"}));
}

// Another process makes its project current while the editor is open, or
// before F2: the rename acts on the state it read, so it refuses, renames
// nothing, and the window follows what PROINI.DB now holds.
class RenameUnderAnotherProcessTest : public RealDialogsTest,
                                      public ::testing::WithParamInterface<bool> {};

TEST_P(RenameUnderAnotherProcessTest, IsRefused) {
  const bool duringTheDialog = GetParam();
  if (!duringTheDialog) setCurrentProject("Payroll", "/data/payroll/");
  driveDialogs([duringTheDialog](host::Form& dialog) {
    typeInto(dialog, "CurrentProject1", "General Ledger");
    if (duringTheDialog) setCurrentProject("Payroll", "/data/payroll/");
    press(dialog, "butConfirm");
  });
  const QStringList catalogue = catalogueKeys();
  window().ModifyProject();
  EXPECT_EQ(m_opened, duringTheDialog ? QStringList({"tweakel"}) : QStringList());
  EXPECT_EQ(m_messages.texts("stop"),
            QStringList({"The project keeps its name \"Ledger\": another process made "
                         "\"Payroll\" the current project"}));
  // The dialog's own close says on the status line why its post was refused.
  EXPECT_EQ(m_messages.texts("status"),
            duringTheDialog ? QStringList({"another process made \"Payroll\" the current project"})
                            : QStringList());
  EXPECT_EQ(catalogueKeys(), catalogue);
  EXPECT_EQ(registeredProjects(), QStringList({"Ledger", "Payroll"}));
  EXPECT_EQ(storedCurrentProject(), "Payroll");
  EXPECT_EQ(window().CurrentProj(), "Payroll");
  EXPECT_EQ(listedNames(), QStringList({"STAFF.DB"}));
}

INSTANTIATE_TEST_SUITE_P(Rename, RenameUnderAnotherProcessTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "During" : "Before"; });

// A post the editor could not make is never reported as a rename. A file
// replaced under the engine takes no write, as a read-only one would not.
TEST_F(RealDialogsTest, RenameWhosePostFailsIsNotDone) {
  driveDialogs([this](host::Form& dialog) {
    typeInto(dialog, "CurrentProject1", "General Ledger");
    const QString ini = m_work.file("PROINI.DB");
    ASSERT_TRUE(QFile::rename(ini, ini + ".old"));
    ASSERT_TRUE(QFile::copy(ini + ".old", ini));
    press(dialog, "butConfirm");
  });
  const QStringList catalogue = catalogueKeys();
  window().ModifyProject();
  EXPECT_TRUE(m_messages.texts("status").isEmpty());
  ASSERT_EQ(m_messages.texts("stop").size(), 1);
  EXPECT_TRUE(m_messages.texts("stop")[0].startsWith("The project keeps its name \"Ledger\": "));
  EXPECT_EQ(catalogueKeys(), catalogue);
  EXPECT_EQ(storedCurrentProject(), "Ledger");
  EXPECT_EQ(window().CurrentProj(), "Ledger");
}

// With PROINI.DB refusing writes the rename is not done, and the box says why.
TEST_F(RealDialogsTest, RenameWithTheIniReadOnlySaysItCannotBeWritten) {
  ReadOnlyPath readOnly(m_work.file("PROINI.DB"));
  if (!readOnly.held()) GTEST_SKIP() << "this process cannot make a file refuse writes";
  driveDialogs([](host::Form& dialog) {
    typeInto(dialog, "CurrentProject1", "General Ledger");
    press(dialog, "butConfirm");
  });
  const QStringList catalogue = catalogueKeys();
  window().ModifyProject();
  EXPECT_FALSE(m_messages.texts("status").contains("Project name was changed!"));
  ASSERT_EQ(m_messages.texts("stop").size(), 1);
  EXPECT_TRUE(m_messages.texts("stop")[0].contains("PROINI.DB: it cannot be written ("))
      << m_messages.texts("stop")[0].toStdString();
  EXPECT_EQ(catalogueKeys(), catalogue);
  EXPECT_EQ(registeredProjects(), QStringList({"Ledger", "Payroll"}));
  EXPECT_EQ(storedCurrentProject(), "Ledger");
  EXPECT_EQ(window().CurrentProj(), "Ledger");
}

TEST_F(RealDialogsTest, EditorLeftUnchangedDoesNothing) {
  driveDialogs([](host::Form& dialog) { press(dialog, "butConfirm"); });
  window().ModifyProject();
  EXPECT_TRUE(m_messages.shown.isEmpty());
  EXPECT_EQ(window().CurrentProj(), "Ledger");
}

}  // namespace
