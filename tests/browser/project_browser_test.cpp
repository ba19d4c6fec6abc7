#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QDate>
#include <QFile>
#include <QFontMetrics>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <utility>

#include "host/forms/open_forms.h"
#include "host/tables/cursor.h"
#include "tests/support/dialog_session.h"
#include "tests/support/layout_checks.h"
#include "tests/support/table_rows.h"

namespace {

struct Project {
  QString name, description, directory, creator;
  QDate date;
  QString time;
};

const Project kProjects[] = {
    {"Ledger", "Accounts of the shop", "/data/ledger/", "Ann", QDate(2024, 3, 1), "09:15:00"},
    {"Journal", "Daily journal", "/data/journal/", "Ben", QDate(2024, 4, 2), "10:30:00"},
    {"Stock", "Goods in the store", "/data/stock/", "Cem", QDate(2024, 5, 3), "11:45:00"},
};

// The current project as PROINI.DB holds it.
struct IniRow {
  QString name, description, directory;
  bool operator==(const IniRow&) const = default;
};
std::ostream& operator<<(std::ostream& out, const IniRow& row) {
  return out << '{' << row.name.toStdString() << ", " << row.description.toStdString() << ", "
             << row.directory.toStdString() << '}';
}

const IniRow kStartingIni{"Ledger", "Accounts of the shop", "/data/ledger/"};

IniRow iniOf(const Project& project) {
  return {project.name, project.description, project.directory};
}

IniRow storedIni(const QString& table = "PROINI.DB") {
  return {firstRowText(table, "CurrentProject"), firstRowText(table, "ProjectDesc"),
          firstRowText(table, "ProjDirectory")};
}

void storeIni(const IniRow& row) {
  writeIniRow({{"CurrentProject", row.name},
               {"ProjectDesc", row.description},
               {"ProjDirectory", row.directory}});
}

void registerProjects() {
  host::TableCursor cursor;
  ASSERT_TRUE(cursor.open("PROJLIST.DB"));
  ASSERT_TRUE(cursor.edit());
  for (const Project& p : kProjects) {
    ASSERT_TRUE(cursor.insertAfterRecord());
    ASSERT_TRUE(cursor.setField("Project", p.name));
    ASSERT_TRUE(cursor.setField("ProjectDesc", p.description));
    ASSERT_TRUE(cursor.setField("ProjDirectory", p.directory));
    ASSERT_TRUE(cursor.setField("UserName", p.creator));
    ASSERT_TRUE(cursor.setField("Date", p.date));
    ASSERT_TRUE(cursor.setField("Time", p.time));
  }
  ASSERT_TRUE(cursor.close());
}

const QStringList kTables = {"PROINI.DB", "PROJLIST.DB", "OBJTBL.DB", "PICS.DB"};

// The list's columns: x and width of each field, in twips relative to the frame.
struct Column {
  std::string_view field;
  int x, width;
  QString header;
};
const Column kColumns[] = {
    {"Project", 105, 1890, "Project"},
    {"ProjectDesc", 2100, 3061, "Description"},
    {"ProjDirectory", 5266, 1688, "Directory"},
    {"UserName", 7059, 1621, "Creator"},
    {"Date", 8785, 1050, "Date"},
    {"Time", 9940, 1185, "Time"},
};
constexpr int kHeaderHeight = 390;
constexpr int kRowHeight = 241;

// The dialog opened over PROINI.DB holding kStartingIni, with the register
// filled or empty and PROINI.DB in reach or not.
class BrowserSession : public DialogSession {
 public:
  enum class List { Registered, Empty };
  enum class Ini { Present, Missing };

  explicit BrowserSession(List list = List::Registered, Ini ini = Ini::Present,
                          const IniRow& current = kStartingIni) {
    storeIni(current);
    if (list == List::Registered) registerProjects();
    if (ini == Ini::Missing) hideIni();
    open("pickmere.fsl");
  }

  // PROINI.DB goes out of reach under another name; storedIni(kHiddenIni) reads it.
  static inline const QString kHiddenIni = "PROINI.BAK";
  void hideIni() { ASSERT_TRUE(QFile::rename(work.file("PROINI.DB"), work.file(kHiddenIni))); }

  void typeInto(std::string_view field, const QString& text) {
    QLineEdit* edit = entry(field);
    ASSERT_NE(edit, nullptr) << field;
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClicks(edit, text);
  }

  void clickCell(std::string_view column, int row) {
    auto [target, at] = cell(column, row);
    QTest::mouseClick(target, Qt::LeftButton, {}, at);
  }
  void doubleClickCell(std::string_view column, int row) {
    auto [target, at] = cell(column, row);
    QTest::mouseDClick(target, Qt::LeftButton, {}, at);
  }

  std::pair<QWidget*, QPoint> cell(std::string_view column, int row) const;

  QStringList stops() const { return messages.texts("stop"); }
};

// The widget under the middle of `column`'s field in record row `row`, and
// that point in the widget's coordinates.
std::pair<QWidget*, QPoint> BrowserSession::cell(std::string_view column, int row) const {
  QWidget* frame = form->object("PROJLIST").widget();
  const auto found = std::find_if(std::begin(kColumns), std::end(kColumns),
                                  [&](const Column& c) { return c.field == column; });
  const int dpi = frame->logicalDpiY();
  const QPoint at(toPixels(found->x + found->width / 2, dpi),
                  toPixels(kHeaderHeight + kRowHeight * row + kRowHeight / 2, dpi));
  QWidget* target = frame->childAt(at) ? frame->childAt(at) : frame;
  return {target, target->mapFrom(frame, at)};
}

// Positions, texts and fonts as the dialog is designed, at the screen's dpi.
TEST(ProjectBrowser, LaysOutItsObjectsAsDesigned) {
  BrowserSession browser;
  ASSERT_TRUE(browser.isOpen());
  const QWidget* page = browser.form->object("thePage").widget();
  const int dpi = page->logicalDpiX();
  expectPlaced(onPage(page, page), 0, 0, 11610, 4889, dpi);

  const DesignedObject objects[] = {
      {"fCurrent", 180, 180, 4709, 555, "Current Project:"},
      {"fNew", 360, 720, 4500, 540, "NEW Project:"},
      {"PROJLIST", 90, 1440, 11230, 2610, ""},
      {"fChange", 180, 4230, 1439, 450, "Change Project"},
      {"butCancel", 1800, 4230, 1439, 450, "Cancel"},
  };
  expectLaidOutAsDesigned(*browser.form, objects);

  const struct {
    std::string_view field;
    int y;
    bool readOnly;
  } entries[] = {{"fCurrent", 270, true}, {"fNew", 810, false}};
  for (const auto& e : entries) {
    SCOPED_TRACE(std::string(e.field));
    const QLineEdit* edit = browser.entry(e.field);
    ASSERT_NE(edit, nullptr);
    expectPlaced(onPage(edit, page), 1710, e.y, 3060, 360, dpi);
    EXPECT_EQ(edit->font().pointSize(), 12);
    EXPECT_TRUE(edit->font().bold());
    EXPECT_EQ(edit->isReadOnly(), e.readOnly);
  }

  for (const Column& column : kColumns) {
    SCOPED_TRACE(std::string(column.field));
    EXPECT_EQ(browser.form->object(column.field).text(), column.header);
  }
}

TEST(ProjectBrowser, OpensShowingTheCurrentProjectAndTheRegister) {
  BrowserSession browser;
  ASSERT_TRUE(browser.isOpen());
  EXPECT_EQ(browser.form->title(), "Project Browser");
  EXPECT_EQ(browser.shown("fCurrent"), kStartingIni.name);
  EXPECT_EQ(browser.shown("fNew"), "");
  const host::FormObject list = browser.form->object("PROJLIST");
  EXPECT_EQ(list.rowCount(), 3);
  EXPECT_EQ(list.currentRow(), 0);
  EXPECT_EQ(list.fieldValue("Project").toString(), "Ledger");
  EXPECT_TRUE(browser.stops().isEmpty());
}

// The keyboard starts in the register with its first row current, whatever
// the current project, so Down and Enter alone change the project.
TEST(ProjectBrowser, OpensWithTheKeyboardInTheRegisterOnItsFirstRow) {
  for (const char* current : {"Stock", "Journal", "Gone"}) {
    SCOPED_TRACE(current);
    BrowserSession browser(BrowserSession::List::Registered, BrowserSession::Ini::Present,
                           {current, "", "/data/elsewhere/"});
    ASSERT_TRUE(browser.isOpen());
    const host::FormObject list = browser.form->object("PROJLIST");
    EXPECT_EQ(list.currentRow(), 0);
    EXPECT_EQ(list.widget()->window()->focusWidget(), list.widget());
  }
  BrowserSession browser(BrowserSession::List::Registered, BrowserSession::Ini::Present,
                         {"Journal", "", "/data/elsewhere/"});
  QWidget* list = browser.form->object("PROJLIST").widget();
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_EQ(browser.form->result(), "Changed");
  EXPECT_EQ(storedIni(), iniOf(kProjects[1]));
}

// The row counts, not the column.
TEST(ProjectBrowser, DoubleClickOnAnyColumnMakesThatRowsProjectCurrent) {
  for (const Column& column : kColumns) {
    SCOPED_TRACE(std::string(column.field));
    BrowserSession browser;
    ASSERT_TRUE(browser.isOpen());
    browser.doubleClickCell(column.field, 1);
    EXPECT_EQ(browser.shown("fNew"), "Journal");
    EXPECT_EQ(browser.result(), "Changed");
    EXPECT_EQ(storedIni(), iniOf(kProjects[1]));
    EXPECT_TRUE(browser.stops().isEmpty());
  }
}

// What is written comes from the list's current row; a name typed into fNew
// only gets past the check.
TEST(ProjectBrowser, ConfirmWritesTheCurrentRowWhateverNewProjectShows) {
  const struct {
    const char* name;
    int row;
    QString typed;
  } cases[] = {
      {"first row, another project's name typed", 0, "Stock"},
      {"last row, a name nobody registered", 2, "Nowhere"},
      {"middle row, its own name", 1, "Journal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BrowserSession browser;
    ASSERT_TRUE(browser.isOpen());
    browser.clickCell("Project", c.row);
    browser.typeInto("fNew", c.typed);
    browser.press("fChange");
    EXPECT_EQ(browser.result(), "Changed");
    EXPECT_EQ(storedIni(), iniOf(kProjects[c.row]));
  }
}

TEST(ProjectBrowser, ConfirmWithoutNewProjectStopsAndStaysOpen) {
  BrowserSession browser;
  ASSERT_TRUE(browser.isOpen());
  browser.clickCell("Project", 2);
  browser.press("fChange");
  EXPECT_EQ(browser.stops(), QStringList{"Please enter a valid NEW Project"});
  EXPECT_EQ(browser.messages.shown.value(0).title, "Error");
  EXPECT_FALSE(browser.form->hasReturned());
  EXPECT_EQ(storedIni(), kStartingIni);

  browser.doubleClickCell("UserName", 2);
  EXPECT_EQ(browser.result(), "Changed");
  EXPECT_EQ(storedIni(), iniOf(kProjects[2]));
}

TEST(ProjectBrowser, EmptyRegisterGivesTheStopBoxOnDoubleClick) {
  for (std::string_view column : {"Project", "Time"}) {
    SCOPED_TRACE(std::string(column));
    BrowserSession browser(BrowserSession::List::Empty);
    ASSERT_TRUE(browser.isOpen());
    browser.doubleClickCell(column, 0);
    EXPECT_EQ(browser.shown("fNew"), "");
    EXPECT_EQ(browser.stops(), QStringList{"Please enter a valid NEW Project"});
    EXPECT_FALSE(browser.form->hasReturned());
    EXPECT_EQ(storedIni(), kStartingIni);
  }
}

// A typed name with no project in the list selects nothing to write.
TEST(ProjectBrowser, EmptyRegisterRefusesATypedName) {
  BrowserSession browser(BrowserSession::List::Empty);
  ASSERT_TRUE(browser.isOpen());
  browser.typeInto("fNew", "Ledger");
  browser.press("fChange");
  EXPECT_EQ(browser.stops(), QStringList{"Please enter a valid NEW Project"});
  EXPECT_FALSE(browser.form->hasReturned());
  EXPECT_EQ(storedIni(), kStartingIni);
}

TEST(ProjectBrowser, MissingIniAtOpeningLeavesTheDialogUsable) {
  BrowserSession browser(BrowserSession::List::Registered, BrowserSession::Ini::Missing);
  ASSERT_TRUE(browser.isOpen());
  EXPECT_EQ(browser.stops(), QStringList{"Could not open table"});
  EXPECT_EQ(browser.messages.shown.value(0).title, "Error");
  EXPECT_EQ(browser.shown("fCurrent"), "");

  browser.doubleClickCell("Project", 1);
  EXPECT_EQ(browser.shown("fNew"), "Journal");
  EXPECT_EQ(browser.stops(),
            (QStringList{"Could not open table", "Could not open table, aborting..."}));
  EXPECT_EQ(browser.result(), "Changed");
  EXPECT_EQ(storedIni(BrowserSession::kHiddenIni), kStartingIni);
}

// The main window reads PROINI.DB again and reports the failure itself.
TEST(ProjectBrowser, MissingIniAtConfirmationWritesNothingAndStillHandsBackChanged) {
  BrowserSession browser;
  ASSERT_TRUE(browser.isOpen());
  EXPECT_EQ(browser.shown("fCurrent"), kStartingIni.name);
  browser.hideIni();
  browser.doubleClickCell("ProjDirectory", 2);
  EXPECT_EQ(browser.stops(), QStringList{"Could not open table, aborting..."});
  EXPECT_EQ(browser.result(), "Changed");
  EXPECT_EQ(storedIni(BrowserSession::kHiddenIni), kStartingIni);
}

TEST(ProjectBrowser, LeavingWithoutConfirmationChangesNoTable) {
  const struct {
    const char* name;
    std::function<QString(BrowserSession&)> leave;
    QString result;
  } ways[] = {
      {"Cancel button",
       [](BrowserSession& b) {
         b.press("butCancel");
         return b.result();
       },
       "Cancel"},
      {"close control",
       [](BrowserSession& b) {
         QTimer::singleShot(0, b.form->window(), [&b] { b.form->window()->close(); });
         return host::waitForm(b.form);
       },
       ""},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    BrowserSession browser;
    ASSERT_TRUE(browser.isOpen());
    QList<QList<TableRow>> before;
    for (const QString& table : kTables) before << readRows(table);
    browser.clickCell("Project", 2);
    browser.typeInto("fNew", "Stock");
    EXPECT_EQ(way.leave(browser), way.result);
    browser.closeDialog();
    for (qsizetype i = 0; i < kTables.size(); ++i)
      EXPECT_EQ(readRows(kTables[i]), before[i]) << kTables[i].toStdString();
    EXPECT_TRUE(browser.stops().isEmpty());
  }
}

}  // namespace
