#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "host/forms/open_forms.h"
#include "tests/support/dialog_session.h"
#include "tests/support/layout_checks.h"
#include "tests/support/table_rows.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) { *out << text.toStdString(); }
QT_END_NAMESPACE

namespace {

const QString kOpeningName = "Ledger";

// The dialog opened over a PROINI.DB that names kOpeningName.
class EditorSession : public DialogSession {
 public:
  EditorSession() {
    writeIniRow({{"CurrentProject", kOpeningName}});
    open("tweakel");
  }

  // Clicks into the field and types `text` over its value; the cursor stays there.
  void typeInto(std::string_view field, const QString& text) {
    QLineEdit* edit = entry(field);
    ASSERT_NE(edit, nullptr) << field;
    QTest::mouseClick(edit, Qt::LeftButton);
    edit->selectAll();
    if (text.isEmpty()) QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
  }
  // Types `text` over the field's value and commits it by a click on the
  // page beside it (Enter would also press the confirm button).
  void commitInto(std::string_view field, const QString& text) {
    typeInto(field, text);
    QWidget* page = form->object(form->page().pageName).widget();
    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(2, 2));
  }
  // Closes the dialog by its window's close control while the main window waits for it.
  QString closeByCloseControl() {
    QTimer::singleShot(0, form->window(), [this] { form->window()->close(); });
    return host::waitForm(form);
  }
};

TEST(ProjectEditor, OpensShowingTheCurrentNameInBothEditableFields) {
  EditorSession editor;
  ASSERT_TRUE(editor.isOpen());
  for (std::string_view field : {"CurrentProject", "CurrentProject1"}) {
    SCOPED_TRACE(std::string(field));
    EXPECT_EQ(editor.shown(field), kOpeningName);
    ASSERT_NE(editor.entry(field), nullptr);
    EXPECT_FALSE(editor.entry(field)->isReadOnly());
  }
  EXPECT_TRUE(editor.form->title().isEmpty());
}

// Positions and texts as the dialog is designed, at the screen's dpi.
TEST(ProjectEditor, LaysOutItsObjectsAsDesigned) {
  EditorSession editor;
  ASSERT_TRUE(editor.isOpen());
  const QWidget* page = editor.form->object("thePage").widget();
  const int dpi = page->logicalDpiX();
  expectPlaced(onPage(page, page), 0, 0, 5130, 1800, dpi);

  const DesignedObject objects[] = {
      {"CurrentProject", 990, 90, 3705, 440, "Directory: "},
      {"CurrentProject1", 450, 540, 4320, 450, "Project Name:: "},
      {"butConfirm", 540, 1170, 1605, 360, "Build Project"},
      {"butCancel", 3150, 1170, 1620, 360, "Cancel"},
  };
  expectLaidOutAsDesigned(*editor.form, objects);
  const struct {
    std::string_view field;
    int y;
  } entries[] = {{"CurrentProject", 180}, {"CurrentProject1", 630}};
  for (const auto& e : entries) {
    SCOPED_TRACE(std::string(e.field));
    ASSERT_NE(editor.entry(e.field), nullptr);
    expectPlaced(onPage(editor.entry(e.field), page), 1980, e.y, 2700, 270, dpi);
  }
}

TEST(ProjectEditor, ConfirmWithoutTouchingAFieldHandsBackNotChanged) {
  EditorSession editor;
  ASSERT_TRUE(editor.isOpen());
  editor.press("butConfirm");
  EXPECT_EQ(editor.result(), "NotChanged");
  EXPECT_EQ(storedCurrentProject(), kOpeningName);
  EXPECT_TRUE(editor.messages.shown.isEmpty());
}

// The cursor is still in the field when the button is pressed: the confirm
// commits the typing before it reads the mark. The upper field, labelled
// "Directory: ", edits the name too.
TEST(ProjectEditor, NameTypedJustBeforeConfirmIsChangedAndPosted) {
  const struct {
    const char* name;
    std::string_view typedInto;
    std::string_view other;
  } cases[] = {
      {"field labelled Directory", "CurrentProject", "CurrentProject1"},
      {"field labelled Project Name", "CurrentProject1", "CurrentProject"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EditorSession editor;
    ASSERT_TRUE(editor.isOpen());
    editor.typeInto(c.typedInto, "Journal");
    editor.press("butConfirm");
    EXPECT_EQ(editor.result(), "Changed");
    EXPECT_EQ(storedCurrentProject(), "Journal");
    EXPECT_EQ(editor.shown(c.other), "Journal");
  }
}

TEST(ProjectEditor, ChangeBackToTheOpeningNameStillCountsAsChanged) {
  EditorSession editor;
  ASSERT_TRUE(editor.isOpen());
  editor.commitInto("CurrentProject1", "Journal");
  editor.commitInto("CurrentProject1", kOpeningName);
  editor.press("butConfirm");
  EXPECT_EQ(editor.result(), "Changed");
  EXPECT_EQ(storedCurrentProject(), kOpeningName);
}

TEST(ProjectEditor, NameLongerThanTheFieldIsRefusedNotCut) {
  EditorSession editor;
  ASSERT_TRUE(editor.isOpen());
  const QString fifty(50, QChar('n'));
  editor.typeInto("CurrentProject", fifty + "x");
  editor.press("butConfirm");
  EXPECT_EQ(editor.entry("CurrentProject")->text(), fifty + "x");
  EXPECT_EQ(editor.result(), "<no result>") << "the dialog stays open";
  EXPECT_EQ(editor.messages.texts("stop").size(), 1);
  EXPECT_EQ(storedCurrentProject(), kOpeningName);
  editor.typeInto("CurrentProject", fifty);
  editor.press("butConfirm");
  EXPECT_EQ(editor.result(), "Changed");
  EXPECT_EQ(storedCurrentProject(), fifty);
}

// Every catalogue row would get the blank name: it is refused, nothing is
// posted, and the dialog stays open for a real name.
TEST(ProjectEditor, ABlankNameIsRefusedAndNothingIsPosted) {
  for (const QString& blank : {QString(), QString("   ")}) {
    SCOPED_TRACE("\"" + blank.toStdString() + "\"");
    EditorSession editor;
    ASSERT_TRUE(editor.isOpen());
    editor.commitInto("CurrentProject1", blank);
    editor.press("butConfirm");
    EXPECT_EQ(editor.result(), "<no result>");
    EXPECT_EQ(editor.messages.texts("stop"), QStringList{"Please enter a valid Project Name"});
    EXPECT_EQ(storedCurrentProject(), kOpeningName);
    editor.typeInto("CurrentProject1", "Journal");
    editor.press("butConfirm");
    EXPECT_EQ(editor.result(), "Changed");
    EXPECT_EQ(storedCurrentProject(), "Journal");
  }
}

TEST(ProjectEditor, ConfirmedChangeStaysWhenTheDialogCloses) {
  EditorSession editor;
  ASSERT_TRUE(editor.isOpen());
  editor.commitInto("CurrentProject", "Journal");
  editor.press("butConfirm");
  EXPECT_EQ(editor.result(), "Changed");
  editor.closeDialog();
  EXPECT_EQ(storedCurrentProject(), "Journal");
}

// Without "Changed" the main window renames no catalogue rows, so a name left
// in PROINI.DB would name no project's objects.
TEST(ProjectEditor, LeavingWithoutConfirmPutsTheOpeningNameBack) {
  const struct {
    const char* name;
    std::function<void(EditorSession&)> edit;
  } edits[] = {
      {"typed, cursor still in the field",
       [](EditorSession& e) { e.typeInto("CurrentProject1", "Journal"); }},
      {"committed", [](EditorSession& e) { e.commitInto("CurrentProject", "Journal"); }},
      {"committed and posted",
       [](EditorSession& e) {
         e.commitInto("CurrentProject", "Journal");
         e.form->endEdit();
         EXPECT_EQ(storedCurrentProject(), "Journal");
       }},
  };
  const struct {
    const char* name;
    std::function<QString(EditorSession&)> leave;
    QString result;  // what the main window's wait is answered
  } ways[] = {
      {"Cancel button",
       [](EditorSession& e) {
         e.press("butCancel");
         EXPECT_EQ(storedCurrentProject(), kOpeningName);
         return e.result();
       },
       "NotChanged"},
      {"close control", [](EditorSession& e) { return e.closeByCloseControl(); }, "NotChanged"},
  };
  for (const auto& way : ways) {
    for (const auto& edit : edits) {
      SCOPED_TRACE(std::string(way.name) + ", " + edit.name);
      EditorSession editor;
      ASSERT_TRUE(editor.isOpen());
      edit.edit(editor);
      const QString result = way.leave(editor);
      EXPECT_EQ(result, way.result);
      EXPECT_EQ(storedCurrentProject(), kOpeningName);
      editor.closeDialog();
      EXPECT_EQ(storedCurrentProject(), kOpeningName);
      EXPECT_TRUE(editor.messages.shown.isEmpty());
    }
  }
}

}  // namespace
