// Verify and Repair in the table window: the findings in a list, and a
// repaired table put in place only when the user says so, the damaged one
// kept in a dated backup folder.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include "host/windows/foreign_table_model.h"
#include "host/windows/table_check_dialog.h"
#include "host/windows/table_window.h"
#include "paradox/paradox_verify.h"
#include "tests/repair/damaged_tables.h"
#include "tests/support/file_bytes.h"
#include "tests/windows/window_test_support.h"

namespace {

class RepairWindowTest : public WindowTest {
 protected:
  // people.db of 400 records whose header counts 350, open in a window.
  host::TableWindow* openDamaged() {
    path = writePeople(work.path(), 400);
    patchFile(path, [](QByteArray& b) { putLe32At(b, 0x06, 350); });
    return host::TableWindow::open(path);
  }

  host::TableCheckDialog* verifyFrom(host::TableWindow* window) {
    auto* verify = window->findChild<QAction*>("verifyAction");
    if (!verify) return nullptr;
    verify->trigger();
    return window->findChild<host::TableCheckDialog*>();
  }

  TempWorkDir work{TempWorkDir::Contents::Empty};
  QString path;
};

QStringList backups(const QString& dir) { return QDir(dir).entryList({"* backup *"}, QDir::Dirs); }

}  // namespace

TEST_F(RepairWindowTest, VerifyListsTheFindingsAndRepairSwapsInTheRepairedTableWhenAsked) {
  auto* window = openDamaged();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->recordText(), "Record 1 of 350");
  const QByteArray damaged = readFile(path);
  auto* dialog = verifyFrom(window);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->lines().contains(
      "people.db: the header says it holds 350 records, but its blocks hold 400"))
      << dialog->lines().join('\n').toStdString();
  EXPECT_TRUE(dialog->summaryText().endsWith("1 finding"));
  ASSERT_TRUE(dialog->canRepair());

  messages.answers << "Yes";
  EXPECT_TRUE(dialog->repair());
  EXPECT_TRUE(dialog->lines().contains("records 1-400: recovered whole"))
      << dialog->lines().join('\n').toStdString();
  ASSERT_EQ(messages.texts("question").size(), 1);
  EXPECT_TRUE(messages.texts("question")[0].contains("Recovered 400 of 400 records"));
  const QStringList kept = backups(work.path());
  ASSERT_EQ(kept.size(), 1);
  EXPECT_EQ(readFile(work.path() + "/" + kept[0] + "/people.db"), damaged);
  EXPECT_TRUE(messages.texts("information").value(0).contains(kept[0]));
  EXPECT_TRUE(host::paradox::verifyTable(path).sound());
  EXPECT_EQ(window->recordText(), "Record 1 of 400");
}

TEST_F(RepairWindowTest, ARepairTheUserTurnsDownLeavesTheFolderAsItWas) {
  auto* window = openDamaged();
  ASSERT_NE(window, nullptr);
  const QMap<QString, QByteArray> before = snapshot(work.path());
  auto* repair = window->findChild<QAction*>("repairAction");
  ASSERT_NE(repair, nullptr);
  messages.answers << "No";
  repair->trigger();
  EXPECT_EQ(messages.texts("question").size(), 1);
  EXPECT_EQ(snapshot(work.path()), before);
  EXPECT_EQ(QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList({"people.db", "people.mb", "people.px"}));
}

TEST_F(RepairWindowTest, ATableTooDamagedToOpenIsOfferedForVerifying) {
  path = writePeople(work.path(), 400);
  patchFile(path, [](QByteArray& b) { b.truncate(0x400); });
  messages.answers << "Yes";
  EXPECT_EQ(host::TableWindow::open(path), nullptr);
  EXPECT_EQ(messages.texts("stop").size(), 1);
  ASSERT_EQ(messages.texts("question").size(), 1);
  host::TableCheckDialog* dialog = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* found = qobject_cast<host::TableCheckDialog*>(widget)) dialog = found;
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->lines().contains(
      "people.db: the file ends inside its header, after 1024 of its 2048 bytes"))
      << dialog->lines().join('\n').toStdString();
  EXPECT_TRUE(dialog->canRepair());
}

// A header that counts more records than the blocks hold: the window says
// so once, at the first row it cannot read, and offers to verify the table.
TEST_F(RepairWindowTest, AHeaderCountingRowsTheBlocksLackIsSaidOnceAndVerifyOffered) {
  path = writePeople(work.path(), 100);
  patchFile(path, [](QByteArray& b) { putLe32At(b, 0x06, 150); });
  auto* window = host::TableWindow::open(path);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->recordText(), "Record 1 of 150");
  messages.answers << "Yes";
  auto* model = window->model();
  for (int row : {120, 130, 149}) {
    const int shown = model->showRow(row);
    EXPECT_EQ(model->data(model->index(shown, 0)).toString(), "(unreadable row)");
  }
  QApplication::processEvents();
  const QStringList questions = messages.texts("question");
  ASSERT_EQ(questions.size(), 1);
  EXPECT_TRUE(questions[0].contains("does not hold what its header says")) << questions[0].toStdString();
  EXPECT_TRUE(questions[0].contains("fewer rows than its header says")) << questions[0].toStdString();
  EXPECT_TRUE(questions[0].contains("record 121 of the 150 it counts cannot be read"))
      << questions[0].toStdString();
  auto* dialog = window->findChild<host::TableCheckDialog*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->canRepair());
}
