// What a table window's menus and dialogs show is whole: no "&" that is a
// shortcut's mark drawn as a letter, no letter marking two items of one
// menu, no label cut short.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <memory>

#include "paradox/paradox_writer.h"
#include "host/windows/create_table_dialog.h"
#include "host/windows/export_dialog.h"
#include "host/windows/filter_dialog.h"
#include "host/windows/find_dialog.h"
#include "host/windows/table_window.h"
#include "tests/support/work_dir.h"
#include "tests/windows/window_test_support.h"

namespace {

using host::FieldType;

class VisibleTextsTest : public WindowTest {};

// The letter a single "&" marks in `text`, or none.
QChar markedLetter(const QString& text) {
  for (qsizetype at = 0; at + 1 < text.size(); ++at) {
    if (text[at] != u'&') continue;
    if (text[at + 1] == u'&') {
      ++at;
      continue;
    }
    return text[at + 1].toLower();
  }
  return {};
}

// Each menu's items, each submenu's too, marked by letters none shares.
void expectOneItemPerLetter(const QMenu* menu, QStringList& problems) {
  QMap<QChar, QString> marked;
  for (const QAction* action : menu->actions()) {
    if (action->isSeparator() || !action->isVisible()) continue;
    if (const QChar letter = markedLetter(action->text()); !letter.isNull()) {
      if (marked.contains(letter))
        problems << QStringLiteral("%1: \"%2\" and \"%3\" both use %4")
                        .arg(menu->title(), marked[letter], action->text(), letter);
      marked.insert(letter, action->text());
    }
    if (action->menu()) expectOneItemPerLetter(action->menu(), problems);
  }
}

// A label draws an "&" of its own as a letter unless it marks a buddy's key;
// a label that does not wrap shows its text whole.
void expectWholeLabels(const QWidget* dialog, QStringList& problems) {
  for (const QLabel* label : dialog->findChildren<QLabel*>()) {
    if (!label->isVisibleTo(dialog) || label->textFormat() == Qt::RichText) continue;
    const QString text = label->text();
    if (!markedLetter(text).isNull() && !label->buddy())
      problems << QStringLiteral("%1: the label \"%2\" shows its &").arg(dialog->windowTitle(), text);
    if (!label->wordWrap() && !label->text().isEmpty() &&
        label->width() < label->fontMetrics().horizontalAdvance(text.split(u'\n').first()) -
                             text.count(u'&') * label->fontMetrics().horizontalAdvance(u'&'))
      problems << QStringLiteral("%1: the label \"%2\" is cut").arg(dialog->windowTitle(), text);
  }
  for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
    if (button->isVisibleTo(dialog) && button->width() < button->sizeHint().width())
      problems << QStringLiteral("%1: the button \"%2\" is cut")
                      .arg(dialog->windowTitle(), button->text());
  }
}

TEST_F(VisibleTextsTest, MenusMarkEachItemByItsOwnLetterAndDialogsShowTheirTextsWhole) {
  TempWorkDir work(TempWorkDir::Contents::Empty);
  const QString path = work.file("PEOPLE.DB");
  const host::TableDef def{"PEOPLE.DB",
                           {{"Id", FieldType::Long, 0}, {"Name", FieldType::Alpha, 20}},
                           1};
  ASSERT_TRUE(host::paradox::writeTable(path, def, {{1, QStringLiteral("Ann")}}));
  auto* window = host::TableWindow::open(path);
  ASSERT_NE(window, nullptr);
  QStringList problems;
  QMap<QChar, QString> bar;
  for (QAction* action : window->menuBar()->actions()) {
    if (const QChar letter = markedLetter(action->text()); !letter.isNull()) {
      if (bar.contains(letter))
        problems << QStringLiteral("the menu bar: \"%1\" and \"%2\" both use %3")
                        .arg(bar[letter], action->text(), letter);
      bar.insert(letter, action->text());
    }
    if (action->menu()) expectOneItemPerLetter(action->menu(), problems);
  }

  // The status bar's texts are whole at the window's size; the detail the
  // bar leaves out is in a tooltip.
  window->show();
  for (const QLabel* label : window->statusBar()->findChildren<QLabel*>()) {
    if (label->isVisible() && label->width() < label->sizeHint().width())
      problems << QStringLiteral("the status bar cuts \"%1\"").arg(label->text());
  }
  const auto* format = window->findChild<QLabel*>("formatLabel");
  ASSERT_NE(format, nullptr);
  EXPECT_TRUE(format->toolTip().contains("Windows Western Europe")) << format->toolTip().toStdString();
  window->statusBar()->showMessage("1 record exported to /a/long/path/PEOPLE.csv");
  EXPECT_EQ(window->statusBar()->toolTip(), "1 record exported to /a/long/path/PEOPLE.csv");

  std::vector<std::unique_ptr<QDialog>> dialogs;
  dialogs.push_back(std::make_unique<host::ExportDialog>(work.file("PEOPLE.csv"), window));
  dialogs.push_back(std::make_unique<host::FilterDialog>(def, QStringList(), window));
  dialogs.push_back(std::make_unique<host::FindDialog>(def, host::FindRequest(), window));
  for (const auto& dialog : dialogs) {
    dialog->show();
    expectWholeLabels(dialog.get(), problems);
    // Typing goes into the first field at once.
    QWidget* first = dialog->nextInFocusChain();
    while (first != dialog.get() &&
           (!(first->focusPolicy() & Qt::TabFocus) || !first->isVisibleTo(dialog.get())))
      first = first->nextInFocusChain();
    if (dialog->focusWidget() != first)
      problems << QStringLiteral("%1 opens with the focus on %2, not on its first field %3")
                      .arg(dialog->windowTitle(),
                           dialog->focusWidget() ? dialog->focusWidget()->metaObject()->className()
                                                 : "nothing",
                           first->metaObject()->className());
    dialog->hide();
  }
  EXPECT_TRUE(problems.isEmpty()) << problems.join("\n").toStdString();
}

}  // namespace
