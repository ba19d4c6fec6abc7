// Editing a Paradox table in its window: Edit mode, posts read back by our
// reader and pxlib, key violations, Escape, delete and undo, read-only files.
#include "host/windows/table_editing.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableView>
#include <QTest>

#include "host/windows/foreign_table_model.h"
#include "host/windows/table_window.h"
#include "paradox/paradox_post.h"
#include "paradox/paradox_table.h"
#include "paradox/paradox_writer.h"
#include "paradox/block_journal.h"
#include "tests/paradox/pxlib_oracle.h"
#include "tests/paradox/validity_bytes.h"
#include "tests/support/file_bytes.h"
#include "tests/windows/window_test_support.h"

namespace {

using host::FieldType;
using host::TableWindow;

class TableEditingTest : public WindowTest {
 protected:
  void SetUp() override {
    path = work.file("PARTS.DB");
    ASSERT_TRUE(host::paradox::writeTable(
        path,
        {"PARTS.DB",
         {{"Id", FieldType::Long, 0}, {"Name", FieldType::Alpha, 20}, {"Day", FieldType::Date, 0}},
         1},
        {{1, "one", QDate(2001, 1, 1)}, {2, "two", QVariant()}, {3, "three", QDate(2003, 3, 3)}}));
  }

  TableWindow* openInEditMode() {
    TableWindow* window = TableWindow::open(path);
    EXPECT_NE(window, nullptr);
    if (!window) return nullptr;
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_F9);
    EXPECT_TRUE(window->editing()->editing());
    EXPECT_EQ(window->findChild<QLabel*>("modeLabel")->text(), "Edit");
    EXPECT_TRUE(window->grid()->accessibleDescription().startsWith("Edit mode"));
    return window;
  }

  void edit(TableWindow* window, int row, int column, const QVariant& value) {
    auto* model = window->grid()->model();
    window->grid()->setCurrentIndex(model->index(row, column));
    ASSERT_TRUE(model->setData(model->index(row, column), value, Qt::EditRole));
  }

  // MANY.DB, keyed on Id, rows "row 0" to "row count-1", becomes the table.
  void writeMany(int count) {
    QList<QVariantList> many;
    for (int id = 0; id < count; ++id)
      many.append({id, QStringLiteral("row %1").arg(id), QVariant()});
    path = work.file("MANY.DB");
    ASSERT_TRUE(host::paradox::writeTable(
        path,
        {"MANY.DB",
         {{"Id", FieldType::Long, 0}, {"Name", FieldType::Alpha, 20}, {"Day", FieldType::Date, 0}},
         1},
        many));
  }

  QList<QVariantList> rows() {
    QList<QVariantList> all;
    auto table = host::paradox::ParadoxTable::open(path);
    EXPECT_TRUE(table);
    for (qint64 i = 0; table && i < (*table)->rowCount(); ++i) all << (*table)->row(i).value();
    return all;
  }

  TempWorkDir work{TempWorkDir::Contents::Empty};
  QString path;
};

TEST_F(TableEditingTest, AnEditedRowIsPostedWhenTheCursorLeavesItAndPxlibReadsIt) {
  TableWindow* window = openInEditMode();
  ASSERT_NE(window, nullptr);
  edit(window, 1, 1, QStringLiteral("zwei"));
  edit(window, 1, 2, QDate(2002, 2, 2));
  EXPECT_EQ(rows()[1][1], "two") << "nothing is written before the post";
  window->grid()->setCurrentIndex(window->grid()->model()->index(2, 0));
  EXPECT_EQ(rows()[1], QVariantList({2, "zwei", QDate(2002, 2, 2)}));
  auto pxlib = PxTable::open(path);
  ASSERT_TRUE(pxlib);
  EXPECT_EQ(pxlib->records(), 3);
  EXPECT_EQ(pxlib->value(1, 1).toByteArray(), "zwei");

  // A changed key moves the row into its place.
  edit(window, 0, 0, 9);
  QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(rows().last()[0], 9);
  // Undo puts the last post back.
  QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(rows().first(), QVariantList({1, "one", QDate(2001, 1, 1)}));
}

TEST_F(TableEditingTest, AKeyViolationIsRefusedAndTheRowStaysAsEdited) {
  TableWindow* window = openInEditMode();
  ASSERT_NE(window, nullptr);
  const QByteArray before = readFile(path);
  edit(window, 0, 0, 3);
  EXPECT_FALSE(window->editing()->postRow());
  ASSERT_EQ(messages.texts("stop").size(), 1);
  EXPECT_TRUE(messages.texts("stop").first().contains("key"))
      << messages.texts("stop").first().toStdString();
  EXPECT_EQ(readFile(path), before);
  EXPECT_EQ(window->grid()->model()->data(window->grid()->model()->index(0, 0)).toString(), "3");
  // Escape puts the row back as it was.
  QTest::keyClick(window, Qt::Key_Escape);
  EXPECT_EQ(window->grid()->model()->data(window->grid()->model()->index(0, 0)).toString(), "1");
  EXPECT_TRUE(window->editing()->postRow());
  EXPECT_EQ(readFile(path), before);
}

// The grid shows a window of a large table's rows: a post goes to the row
// the user sees, wherever the window stands.
TEST_F(TableEditingTest, APostFarIntoALargeTableChangesTheRowShown) {
  const int count = host::ForeignTableModel::kWindowRows + 10;
  ASSERT_NO_FATAL_FAILURE(writeMany(count));
  TableWindow* window = openInEditMode();
  ASSERT_NE(window, nullptr);
  QTest::keyClick(window->grid(), Qt::Key_End, Qt::ControlModifier);
  const QModelIndex last = window->grid()->currentIndex();
  ASSERT_TRUE(last.isValid());
  ASSERT_LT(last.row(), count - 1) << "the grid shows a window of the rows";
  edit(window, last.row(), 1, QStringLiteral("changed"));
  ASSERT_TRUE(window->editing()->postRow()) << messages.texts("stop").join("|").toStdString();
  auto table = host::paradox::ParadoxTable::open(path);
  ASSERT_TRUE(table);
  EXPECT_EQ((*table)->row(count - 1).value()[1], "changed");
  EXPECT_EQ((*table)->row(last.row()).value()[1], QStringLiteral("row %1").arg(last.row()));
}

// A row edited when the window of rows moves (the scroll bar dragged far,
// Ctrl+Home) is posted to the row edited, never laid over another; a row
// the post refuses keeps the window where it is.
TEST_F(TableEditingTest, AnEditedRowIsPostedBeforeTheWindowOfRowsMoves) {
  const int count = host::ForeignTableModel::kWindowRows + 10;
  ASSERT_NO_FATAL_FAILURE(writeMany(count));
  TableWindow* window = openInEditMode();
  ASSERT_NE(window, nullptr);
  auto* bar = window->findChild<QScrollBar*>(QStringLiteral("tableScrollBar"));
  ASSERT_NE(bar, nullptr);
  const auto drag = [bar] {
    bar->setSliderDown(true);
    bar->setSliderPosition(bar->maximum());
    bar->setSliderDown(false);
    QCoreApplication::processEvents();
  };
  // A post the table refuses (a key it holds) keeps the window and the row.
  edit(window, 1, 0, 0);
  drag();
  EXPECT_EQ(messages.texts("stop").size(), 1);
  EXPECT_EQ(window->model()->windowFirst(), 0);
  EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(window->grid()->model()->data(window->grid()->model()->index(1, 0)).toString(), "0");
  QTest::keyClick(window, Qt::Key_Escape);

  edit(window, 1, 1, QStringLiteral("first"));
  drag();
  ASSERT_GT(window->model()->windowFirst(), 0) << "the window of rows moved";
  const int lastShown = window->grid()->model()->rowCount() - 1;
  edit(window, lastShown, 1, QStringLiteral("last"));
  QTest::keyClick(window->grid(), Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(window->model()->windowFirst(), 0);
  EXPECT_EQ(messages.texts("stop").size(), 1) << messages.texts("stop").join("|").toStdString();
  const QList<QVariantList> now = rows();
  ASSERT_EQ(now.size(), count);
  for (int id = 0; id < count; ++id) {
    const QString name = id == 1           ? QStringLiteral("first")
                         : id == count - 1 ? QStringLiteral("last")
                                           : QStringLiteral("row %1").arg(id);
    ASSERT_EQ(now[id][1], name) << id;
  }
  const auto* shown = window->grid()->model();
  EXPECT_EQ(shown->data(shown->index(1, 1)).toString(), QStringLiteral("first"));
}

TEST_F(TableEditingTest, ACharacterTheCodePageLacksIsRefusedAsItIsTypedAndNamed) {
  TableWindow* window = openInEditMode();
  ASSERT_NE(window, nullptr);
  QTableView* grid = window->grid();
  grid->setCurrentIndex(grid->model()->index(0, 1));
  grid->edit(grid->currentIndex());
  auto* editor = grid->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  // Code page 1252 has "é" but no Cyrillic.
  for (const QChar c : QString::fromUtf8("é\u0436x"))
    QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
  EXPECT_EQ(editor->text(), QString::fromUtf8("éx"));
  const QString said = window->statusBar()->currentMessage();
  EXPECT_TRUE(said.contains(QString::fromUtf8("\u0436")) && said.contains("1252"))
      << said.toStdString();
  QTest::keyClick(editor, Qt::Key_Return);
  QCoreApplication::processEvents();  // the grid takes the editor's value after the key
  EXPECT_EQ(grid->model()->data(grid->model()->index(0, 1)).toString(), QString::fromUtf8("éx"));
  EXPECT_TRUE(window->editing()->postRow());
  EXPECT_EQ(rows()[0][1].toString(), QString::fromUtf8("éx"));
}

TEST_F(TableEditingTest, AMemoIsEditedWholeInItsEditorAndCodePageGapsAreNamed) {
  path = work.file("NOTES.DB");
  ASSERT_TRUE(host::paradox::writeTable(
      path, {"NOTES.DB", {{"Id", FieldType::Long, 0}, {"Note", FieldType::Memo, 10}}, 1},
      {{1, "short"}}));
  TableWindow* window = openInEditMode();
  ASSERT_NE(window, nullptr);
  window->grid()->setCurrentIndex(window->grid()->model()->index(0, 1));
  QTest::keyClick(window, Qt::Key_Return, Qt::ControlModifier);
  auto* editor = window->findChild<QDialog*>("memoEditor");
  ASSERT_NE(editor, nullptr);
  auto* text = editor->findChild<QPlainTextEdit*>("memoText");
  EXPECT_EQ(text->toPlainText(), "short");
  auto ok = [&] { editor->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click(); };
  text->setPlainText(QString::fromUtf8("line \u0436"));
  ok();
  ASSERT_EQ(messages.texts("stop").size(), 1);
  EXPECT_TRUE(messages.texts("stop").first().contains(QString::fromUtf8("\u0436")));
  EXPECT_TRUE(editor->isVisible()) << "a refused memo stays in its editor";
  // Tab and Enter are the memo's own; Ctrl+Enter takes it, keys alone.
  text->setPlainText(QString());
  text->setFocus();
  QTest::keyClicks(text, "line one");
  QTest::keyClick(text, Qt::Key_Return);
  QTest::keyClick(text, Qt::Key_Tab);
  QTest::keyClicks(text, "line two, longer than the part in the record");
  QTest::keyClick(text, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_FALSE(editor->isVisible());
  EXPECT_TRUE(window->editing()->postRow());
  EXPECT_EQ(rows()[0][1],
            QStringLiteral("line one\n\tline two, longer than the part in the record"));
}

TEST_F(TableEditingTest, AGraphicIsLoadedFromAFileAndSavedToOne) {
  path = work.file("PHOTOS.DB");
  ASSERT_TRUE(host::paradox::writeTable(
      path, {"PHOTOS.DB", {{"Id", FieldType::Long, 0}, {"Photo", FieldType::Graphic, 10}}, 1},
      {{1, QVariant()}}));
  QImage image(4, 3, QImage::Format_RGB32);
  image.fill(Qt::red);
  const QString png = work.file("red.png");
  ASSERT_TRUE(image.save(png));
  const QString notPicture = work.file("notes.txt");
  writeFile(notPicture, "plain text");
  TableWindow* window = openInEditMode();
  ASSERT_NE(window, nullptr);
  host::TableEditing* editing = window->editing();
  const QModelIndex cell = window->grid()->model()->index(0, 1);
  window->grid()->setCurrentIndex(cell);
  const host::Status refused = editing->loadCell(cell, notPicture);
  EXPECT_FALSE(refused);
  EXPECT_TRUE(refused.message().contains("not a picture")) << refused.message().toStdString();
  EXPECT_FALSE(editing->loadCell(cell, work.file("missing.png")));
  ASSERT_TRUE(editing->loadCell(cell, png));
  // What is loaded, not yet posted, is what is saved.
  const QString copy = work.file("copy.png");
  ASSERT_TRUE(editing->saveCell(cell, copy));
  EXPECT_EQ(readFile(copy), readFile(png));
  emit window->grid()->doubleClicked(cell);
  QWidget* viewer = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "valueViewer" && w->isVisible()) viewer = w;
  ASSERT_NE(viewer, nullptr) << "a graphic cell shows its value, as loaded";
  EXPECT_TRUE(viewer->findChild<QLabel*>("valueNote")->text().startsWith("Picture of 4"));
  viewer->close();
  EXPECT_TRUE(editing->postRow());
  EXPECT_EQ(rows()[0][1].toByteArray(), readFile(png));
  auto pxlib = PxTable::open(path);
  ASSERT_TRUE(pxlib);
  EXPECT_EQ(pxlib->records(), 1);
}

TEST_F(TableEditingTest, DeleteAsksNamingTheRowAndUndoBringsItBack) {
  TableWindow* window = openInEditMode();
  ASSERT_NE(window, nullptr);
  window->grid()->setCurrentIndex(window->grid()->model()->index(1, 0));
  messages.answers = QStringList{"No", "Yes"};
  EXPECT_FALSE(window->editing()->deleteRow());
  EXPECT_EQ(rows().size(), 3);
  QTest::keyClick(window, Qt::Key_Delete, Qt::ControlModifier);
  ASSERT_EQ(messages.texts("question").size(), 2);
  EXPECT_TRUE(messages.texts("question").last().contains("record 2 (2, two)"));
  EXPECT_EQ(rows().size(), 2);
  EXPECT_TRUE(window->editing()->undo());
  EXPECT_EQ(rows().size(), 3);
  EXPECT_EQ(rows()[1], QVariantList({2, "two", QVariant()}));
}

TEST_F(TableEditingTest, ViewModeChangesNothingAndAReadOnlyTableStaysInIt) {
  TableWindow* window = TableWindow::open(path);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->findChild<QLabel*>("modeLabel")->text(), "View");
  auto* model = window->grid()->model();
  EXPECT_FALSE(model->flags(model->index(0, 1)) & Qt::ItemIsEditable);
  EXPECT_FALSE(model->setData(model->index(0, 1), "changed", Qt::EditRole));
  // Insert and Ctrl+Delete say how to edit; the mode label reads as it shows.
  const int rowsBefore = model->rowCount();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  for (const QKeyCombination keys : {QKeyCombination(Qt::Key_Insert),
                                     QKeyCombination(Qt::ControlModifier, Qt::Key_Delete)}) {
    window->statusBar()->clearMessage();
    QTest::keyClick(window->grid(), keys.key(), keys.keyboardModifiers());
    EXPECT_EQ(window->statusBar()->currentMessage(), "Press F9 to edit");
  }
  EXPECT_EQ(model->rowCount(), rowsBefore);
  EXPECT_TRUE(messages.texts("question").isEmpty());
  EXPECT_EQ(window->findChild<QLabel*>("modeLabel")->accessibleName(), "View");
  window->close();

  QFile(path).setPermissions(QFile::ReadOwner);
  window = TableWindow::open(path);
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->editing()->setEditing(true));
  ASSERT_EQ(messages.texts("information").size(), 1);
  EXPECT_TRUE(messages.texts("information").first().contains("read-only"));
  EXPECT_EQ(window->findChild<QLabel*>("modeLabel")->text(), "View");
  EXPECT_FALSE(window->editing()->insertRow());
  EXPECT_TRUE(window->statusBar()->currentMessage().contains("read-only"))
      << window->statusBar()->currentMessage().toStdString();
  QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

TEST_F(TableEditingTest, TwoWindowsOnOneTableNeverLoseAPost) {
  TableWindow* first = openInEditMode();
  TableWindow* second = openInEditMode();
  ASSERT_TRUE(first && second);
  edit(first, 0, 1, QStringLiteral("first"));
  ASSERT_TRUE(first->editing()->postRow());
  edit(second, 0, 1, QStringLiteral("second"));
  EXPECT_FALSE(second->editing()->postRow());
  ASSERT_EQ(messages.texts("stop").size(), 1);
  EXPECT_TRUE(messages.texts("stop").first().contains("the row was changed by another user",
                                                      Qt::CaseInsensitive));
  EXPECT_TRUE(messages.texts("stop").first().contains("first"));
  EXPECT_EQ(rows()[0][1], "first");
}

TEST_F(TableEditingTest, InsertGivesANewRowThatIsPostedInKeyOrderAndUndone) {
  TableWindow* window = openInEditMode();
  ASSERT_NE(window, nullptr);
  QTest::keyClick(window, Qt::Key_Insert);
  auto* model = window->grid()->model();
  ASSERT_EQ(model->rowCount(), 4);
  EXPECT_EQ(window->grid()->currentIndex().row(), 3);
  edit(window, 3, 0, 0);
  edit(window, 3, 1, QStringLiteral("zero"));
  EXPECT_EQ(rows().size(), 3);
  ASSERT_TRUE(window->editing()->postRow()) << messages.texts("stop").join("; ").toStdString();
  ASSERT_EQ(rows().size(), 4);
  EXPECT_EQ(rows().first(), QVariantList({0, "zero", QVariant()}));
  auto pxlib = PxTable::open(path);
  ASSERT_TRUE(pxlib);
  EXPECT_EQ(pxlib->records(), 4);
  // Escape drops a new row; undo takes the posted one away.
  QTest::keyClick(window, Qt::Key_Insert);
  EXPECT_EQ(window->grid()->model()->rowCount(), 5);
  QTest::keyClick(window, Qt::Key_Escape);
  EXPECT_EQ(window->grid()->model()->rowCount(), 4);
  EXPECT_TRUE(window->editing()->undo());
  EXPECT_EQ(rows().size(), 3);
  EXPECT_EQ(rows().first()[0], 1);
}

TEST_F(TableEditingTest, ValuesTypedIntoANewRowShowAndArePosted) {
  TableWindow* window = openInEditMode();
  ASSERT_NE(window, nullptr);
  QTableView* grid = window->grid();
  QTest::keyClick(window, Qt::Key_Insert);
  ASSERT_EQ(grid->currentIndex().row(), 3);
  EXPECT_EQ(window->findChild<QLabel*>("recordLabel")->text(), "New record");
  grid->setFocus();
  QTest::keyClicks(grid, "7");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QTest::keyClicks(QApplication::focusWidget(), "seven");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QCoreApplication::processEvents();
  auto* model = grid->model();
  EXPECT_EQ(model->data(model->index(3, 0)).toString(), "7");
  EXPECT_EQ(model->data(model->index(3, 1)).toString(), "seven");
  // Ctrl+S with the cell still open posts what it holds.
  QTest::keyClicks(grid, "s");
  QTest::keyClicks(QApplication::focusWidget(), "eventh");
  ASSERT_TRUE(grid->viewport()->isAncestorOf(QApplication::focusWidget()));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(rows().size(), 4) << messages.texts("stop").join("; ").toStdString();
  EXPECT_EQ(rows().last(), QVariantList({7, "seventh", QVariant()}));
  QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(rows().size(), 3);
}

TEST_F(TableEditingTest, ADateIsTypedInIsoOrTheShortFormAndNonsenseKeepsTheCellOpen) {
  TableWindow* window = openInEditMode();
  ASSERT_NE(window, nullptr);
  QTableView* grid = window->grid();
  const auto typeInto = [&](int row, const QString& text) {
    grid->setCurrentIndex(grid->model()->index(row, 2));
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    EXPECT_NE(editor, nullptr) << "a date is typed as text";
    if (!editor) return editor;
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    return editor;
  };
  typeInto(0, "2026-12-22");
  typeInto(1, QLocale().toString(QDate(2027, 1, 5), QLocale::ShortFormat));
  // Nonsense is named and stays in its open cell, to be put right.
  QLineEdit* open = typeInto(2, "31.31.31");
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(QApplication::focusWidget(), open);
  EXPECT_TRUE(window->statusBar()->currentMessage().startsWith("Day: \"31.31.31\" is not a date"))
      << window->statusBar()->currentMessage().toStdString();
  QTest::keyClick(open, Qt::Key_Escape);
  ASSERT_TRUE(window->editing()->postRow()) << messages.texts("stop").join("; ").toStdString();
  EXPECT_EQ(rows()[0][2], QDate(2026, 12, 22));
  EXPECT_EQ(rows()[1][2], QDate(2027, 1, 5));
  EXPECT_EQ(rows()[2][2], QDate(2003, 3, 3));
}

TEST_F(TableEditingTest, ANewRowIsGivenTheNextAutoIncrementAndItsPostIsUndone) {
  path = work.file("NUMBERED.DB");
  ASSERT_TRUE(host::paradox::writeTable(
      path, {"NUMBERED.DB", {{"No", FieldType::AutoInc, 0}, {"Name", FieldType::Alpha, 20}}, 1},
      {{4, "four"}, {9, "nine"}}));
  TableWindow* window = openInEditMode();
  ASSERT_NE(window, nullptr);
  QTest::keyClick(window, Qt::Key_Insert);
  edit(window, 2, 1, QStringLiteral("next"));
  ASSERT_TRUE(window->editing()->postRow()) << messages.texts("stop").join("; ").toStdString();
  ASSERT_EQ(rows().size(), 3);
  EXPECT_EQ(rows().last(), QVariantList({10, "next"}));
  ASSERT_TRUE(window->editing()->undo()) << messages.texts("stop").join("; ").toStdString();
  EXPECT_EQ(rows(), QList<QVariantList>({{4, "four"}, {9, "nine"}}));
}

TEST_F(TableEditingTest, OpeningATableFinishesAPostACrashInterruptedAndClearsOneThatNeverBegan) {
  // A post that was journalled: its new files wait in their folder.
  const QString pending = work.file(".PARTS.DB.post-a1b2c3");
  ASSERT_TRUE(QDir().mkdir(pending));
  ASSERT_TRUE(host::paradox::writeTable(
      QDir(pending).filePath("PARTS.DB"),
      {"PARTS.DB",
       {{"Id", FieldType::Long, 0}, {"Name", FieldType::Alpha, 20}, {"Day", FieldType::Date, 0}},
       1},
      {{7, "seven", QVariant()}}));
  writeFile(work.file(".PARTS.DB.post-journal"),
            "vardeck post journal 1\n.PARTS.DB.post-a1b2c3\nPARTS.DB\tPARTS.DB\n"
            "PARTS.PX\tPARTS.PX\n");
  // And one that stopped before its journal.
  ASSERT_TRUE(QDir().mkdir(work.file(".PARTS.DB.post-new")));
  TableWindow* window = TableWindow::open(path);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->grid()->model()->rowCount(), 1);
  EXPECT_EQ(rows(), QList<QVariantList>({{7, "seven", QVariant()}}));
  // The lock file stays: the opening took the post lock to recover.
  EXPECT_EQ(QDir(work.path()).entryList({".*post-*"}, QDir::AllEntries | QDir::Hidden),
            QStringList{".PARTS.DB.post-lock"});
  int entries = 0;
  QString why;
  EXPECT_TRUE(pxlibReadsPrimaryIndex(work.file("PARTS.PX"), &entries, &why)) << why.toStdString();
}

TEST_F(TableEditingTest, OpeningATableUndoesAPostInPlaceACrashInterrupted) {
  const QList<QVariantList> before = rows();
  const QByteArray table = readFile(path);
  // Killed with the changed block written and its journal still there.
  host::paradox::setWriteStepHook([](host::paradox::WriteStep step) {
    return step == host::paradox::WriteStep::RangesWritten ? host::paradox::StepAnswer::Stop
                                                           : host::paradox::StepAnswer::GoOn;
  });
  host::paradox::RowChange renamed;
  renamed.kind = host::paradox::RowChange::Kind::Update;
  renamed.row = 1;
  renamed.values = {2, "TWO", QVariant()};
  EXPECT_FALSE(host::paradox::postChange(path, {}, renamed));
  host::paradox::setWriteStepHook({});
  ASSERT_NE(readFile(path), table);
  TableWindow* window = TableWindow::open(path);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(readFile(path), table);
  EXPECT_EQ(rows(), before);
  EXPECT_FALSE(host::paradox::hasWriteJournal(path));
}

TEST_F(TableEditingTest, ParadoxLockFilesKeepTheTableInViewModeUnlessTheyAreStaleAndCleared) {
  writeFile(work.file("PARADOX.LCK"), QByteArray("\x01\x00JSMITH\x00\x00OFFICE-PC\x00", 19));
  writeFile(work.file("PARTS.LCK"), QByteArray(8, '\0'));
  TableWindow* window = TableWindow::open(path);
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->editing()->setEditing(true));
  ASSERT_EQ(messages.texts("information").size(), 1);
  const QString said = messages.texts("information").first();
  for (const char* part : {"PARADOX.LCK", "PARTS.LCK", "JSMITH", "OFFICE-PC"})
    EXPECT_TRUE(said.contains(part)) << part << ": " << said.toStdString();
  EXPECT_EQ(window->findChild<QLabel*>("modeLabel")->text(), "View");

  // Untouched for a day: the user may clear them.
  for (const char* name : {"PARADOX.LCK", "PARTS.LCK"}) {
    QFile file(work.file(name));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addDays(-1),
                                 QFileDevice::FileModificationTime));
  }
  messages.clear();
  messages.answers = QStringList{"No", "Yes"};
  EXPECT_FALSE(window->editing()->setEditing(true));
  EXPECT_TRUE(QFileInfo::exists(work.file("PARADOX.LCK")));
  EXPECT_TRUE(window->editing()->setEditing(true));
  EXPECT_EQ(messages.texts("question").size(), 2);
  EXPECT_FALSE(QFileInfo::exists(work.file("PARADOX.LCK")));
  EXPECT_FALSE(QFileInfo::exists(work.file("PARTS.LCK")));
  EXPECT_EQ(window->findChild<QLabel*>("modeLabel")->text(), "Edit");
}

}  // namespace

// A table whose .VAL makes Name required with the picture "!*@", keeps Qty
// from 1 to 99 (1 when left blank in a new row) and looks State up in
// STATES.DB through the picture "&&".
class TableValidityTest : public TableEditingTest {
 protected:
  void SetUp() override {
    path = work.file("STOCK.DB");
    ASSERT_TRUE(host::paradox::writeTable(path,
                                          {"STOCK.DB",
                                           {{"Id", FieldType::Long, 0},
                                            {"Name", FieldType::Alpha, 20},
                                            {"Qty", FieldType::Long, 0},
                                            {"State", FieldType::Alpha, 2}},
                                           1},
                                          {{1, "Bolt", 5, "CA"}, {2, "Nut", 7, "NY"}}));
    ASSERT_TRUE(host::paradox::writeTable(work.file("STATES.DB"),
                                          {"STATES.DB", {{"Code", FieldType::Alpha, 2}}, 1},
                                          {{"CA"}, {"NY"}, {"WA"}}));
    writeFile(work.file("STOCK.VAL"),
              validityBytes(1, {{1, true, {}, {}, {}, "!*@", {}},
                                {2, false, encodedLong(1), encodedLong(99), encodedLong(1), {}, {}},
                                {3, false, {}, {}, {}, "&&", "STATES.DB"}}));
  }
};

TEST_F(TableValidityTest, EachRuleRefusesThePostNamingTheFieldAndTheRowStaysAsEdited) {
  struct Case {
    int column;
    QVariant value;
    const char* said;
  };
  const Case cases[] = {
      {1, QString(), "Name: a value is required."},
      {2, 0, "Qty: 0 is less than the minimum, 1."},
      {2, 100, "Qty: 100 is more than the maximum, 99."},
      {3, QStringLiteral("c1"), "State: \"c1\" does not fit the picture &&."},
      {3, QStringLiteral("tx"), "State: TX is not in the lookup table STATES.DB."},
  };
  TableWindow* window = openInEditMode();
  ASSERT_NE(window, nullptr);
  const QByteArray before = readFile(path);
  auto* model = window->grid()->model();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    messages.clear();
    edit(window, 0, c.column, c.value);
    EXPECT_FALSE(window->editing()->postRow());
    ASSERT_EQ(messages.texts("stop").size(), 1);
    EXPECT_EQ(messages.texts("stop").first(), c.said);
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(model->data(model->index(0, c.column), Qt::EditRole), c.value)
        << "the row stays as edited";
    QTest::keyClick(window, Qt::Key_Escape);
  }
  // The STATES.DB a rule names must be there to check against.
  ASSERT_TRUE(QFile::remove(work.file("STATES.DB")));
  messages.clear();
  edit(window, 0, 3, QStringLiteral("ny"));
  EXPECT_FALSE(window->editing()->postRow());
  ASSERT_EQ(messages.texts("stop").size(), 1);
  EXPECT_TRUE(messages.texts("stop").first().startsWith("State: its lookup table STATES.DB"));
  EXPECT_EQ(readFile(path), before);
  // Nor is a row posted past checks that cannot be read.
  QTest::keyClick(window, Qt::Key_Escape);
  writeFile(work.file("STOCK.VAL"), readFile(work.file("STOCK.VAL")).left(60));
  messages.clear();
  edit(window, 0, 1, QStringLiteral("Screw"));
  EXPECT_FALSE(window->editing()->postRow());
  ASSERT_EQ(messages.texts("stop").size(), 1);
  EXPECT_TRUE(messages.texts("stop").first().startsWith("STOCK.VAL cannot be read"))
      << messages.texts("stop").first().toStdString();
  EXPECT_EQ(readFile(path), before);
}

TEST_F(TableValidityTest, ARowThatKeepsTheRulesIsPostedAsItsPicturesMakeIt) {
  TableWindow* window = openInEditMode();
  ASSERT_NE(window, nullptr);
  edit(window, 1, 1, QStringLiteral("hex nut"));
  edit(window, 1, 3, QStringLiteral("wa"));
  ASSERT_TRUE(window->editing()->postRow()) << messages.texts("stop").join("; ").toStdString();
  EXPECT_EQ(rows()[1], QVariantList({2, "Hex nut", 7, "WA"}));
  // A new row's blank Qty takes the default.
  QTest::keyClick(window, Qt::Key_Insert);
  edit(window, 2, 0, 3);
  edit(window, 2, 1, QStringLiteral("washer"));
  ASSERT_TRUE(window->editing()->postRow()) << messages.texts("stop").join("; ").toStdString();
  EXPECT_EQ(rows()[2], QVariantList({3, "Washer", 1, QVariant()}));
  auto pxlib = PxTable::open(path);
  ASSERT_TRUE(pxlib);
  EXPECT_EQ(pxlib->records(), 3);
  EXPECT_EQ(pxlib->value(1, 1).toByteArray(), "Hex nut");
  EXPECT_EQ(pxlib->value(1, 3).toByteArray(), "WA");
}

TEST_F(TableEditingTest, ARealTablesPicturesShapeWhatIsPostedAndRefuseWhatDoesNotFit) {
  SKIP_WITHOUT_FIXTURES();
  path = copyFixtureTable("mtdemo/CUSTOMER.DB", work.path());
  ASSERT_FALSE(readFile(work.file("CUSTOMER.VAL")).isEmpty());
  TableWindow* window = openInEditMode();
  ASSERT_NE(window, nullptr);
  // The table names no code page: the keys still go to the rows, not to the
  // bar that asks for one.
  ASSERT_NE(window->findChild<QWidget*>("codePageBar"), nullptr);
  EXPECT_EQ(QApplication::focusWidget(), window->grid());
  const QByteArray before = readFile(path);
  edit(window, 0, 5, QStringLiteral("c1"));
  EXPECT_FALSE(window->editing()->postRow());
  EXPECT_EQ(messages.texts("stop"), QStringList{"Customer State: \"c1\" does not fit the "
                                                "picture &&."});
  EXPECT_EQ(readFile(path), before);
  QTest::keyClick(window, Qt::Key_Escape);
  edit(window, 0, 1, QStringLiteral("de la cruz"));
  edit(window, 0, 3, QStringLiteral("12 elm st."));
  edit(window, 0, 6, QStringLiteral("941411234"));
  ASSERT_TRUE(window->editing()->postRow()) << messages.texts("stop").join("; ").toStdString();
  auto pxlib = PxTable::open(path);
  ASSERT_TRUE(pxlib);
  EXPECT_EQ(pxlib->value(0, 1).toByteArray(), "De la cruz");
  EXPECT_EQ(pxlib->value(0, 3).toByteArray(), "12 Elm St.");
  EXPECT_EQ(pxlib->value(0, 6).toByteArray(), "94141-1234");
}

TEST_F(TableEditingTest, ALookupInAnyCaseFillsTheRowAndADatesPictureShapesWhatIsPosted) {
  // ORDERS looks its Part up in a file saved as "Goods.db", which fills all
  // corresponding fields; its Due date has the picture ####-##-##.
  path = work.file("ORDERS.DB");
  ASSERT_TRUE(host::paradox::writeTable(path,
                                        {"ORDERS.DB",
                                         {{"Id", FieldType::Long, 0},
                                          {"Part", FieldType::Alpha, 4},
                                          {"Name", FieldType::Alpha, 20},
                                          {"Price", FieldType::Money, 0},
                                          {"Due", FieldType::Date, 0}},
                                         1},
                                        {{1, "AB12", "Anchor bolt", 2.5, QDate(2024, 1, 2)}}));
  ASSERT_TRUE(
      host::paradox::writeTable(work.file("Goods.db"),
                                {"GOODS.DB",
                                 {{"Part", FieldType::Alpha, 4},
                                  {"Name", FieldType::Alpha, 20},
                                  {"Price", FieldType::Money, 0}},
                                 1},
                                {{"AB12", "Anchor bolt", 2.5}, {"CD34", "Cotter pin", 0.1}}));
  writeFile(work.file("ORDERS.VAL"),
            validityBytes(1, {{1, false, {}, {}, {}, "&&##", "GOODS.DB", true},
                              {4, false, {}, {}, {}, "####-##-##", {}}}));
  TableWindow* window = openInEditMode();
  ASSERT_NE(window, nullptr);
  QTableView* grid = window->grid();
  const auto typeDue = [&](const QString& text) {
    grid->setCurrentIndex(grid->model()->index(0, 4));
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
  };
  edit(window, 0, 1, QStringLiteral("cd34"));
  // The picture fills in its constants as the date is typed.
  typeDue("20240229");
  ASSERT_TRUE(window->editing()->postRow()) << messages.texts("stop").join("; ").toStdString();
  EXPECT_EQ(rows()[0], QVariantList({1, "CD34", "Cotter pin", 0.1, QDate(2024, 2, 29)}));
  auto pxlib = PxTable::open(path);
  ASSERT_TRUE(pxlib);
  EXPECT_EQ(pxlib->value(0, 2).toByteArray(), "Cotter pin");
  // A part the lookup table lacks is refused, and so is a date the picture
  // makes impossible (at once) or one typed in a form it does not fit.
  const QByteArray before = readFile(path);
  messages.clear();
  edit(window, 0, 1, QStringLiteral("zz99"));
  EXPECT_FALSE(window->editing()->postRow());
  EXPECT_EQ(messages.texts("stop"), QStringList{"Part: ZZ99 is not in the lookup table GOODS.DB."});
  QTest::keyClick(window, Qt::Key_Escape);
  typeDue("20230229");
  EXPECT_TRUE(window->statusBar()->currentMessage().startsWith("Due: \"2023-02-29\" is not a date"))
      << window->statusBar()->currentMessage().toStdString();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  QTest::keyClick(window, Qt::Key_Escape);
  const QString shortForm = QLocale().toString(QDate(2024, 3, 1), QLocale::ShortFormat);
  if (!QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d$")).match(shortForm).hasMatch()) {
    messages.clear();
    typeDue(shortForm);
    EXPECT_FALSE(window->editing()->postRow());
    EXPECT_EQ(
        messages.texts("stop"),
        QStringList{
            QStringLiteral("Due: \"%1\" does not fit the picture ####-##-##.").arg(shortForm)});
  }
  EXPECT_EQ(readFile(path), before);
}
