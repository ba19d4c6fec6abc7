#include "tests/main/main_window_fixture.h"

#include <QApplication>
#include <QTest>
#include <QVariant>
#include <QWidget>

#include "forms/main/main_layout.h"
#include "host/forms/open_forms.h"
#include "host/tables/cursor.h"
#include "tests/support/layout_checks.h"
#include "tests/support/table_rows.h"

namespace {

void check(const host::Status& status, const char* what) {
  ASSERT_TRUE(status) << what << ": " << status.message().toStdString();
}

}  // namespace

void addCatalogueRows(const std::vector<CatalogueRow>& rows) {
  host::TableCursor cursor;
  check(cursor.open("OBJTBL.DB"), "open OBJTBL.DB");
  check(cursor.edit(), "edit");
  for (const CatalogueRow& row : rows) {
    check(cursor.insertAfterRecord(), "insert");
    check(cursor.setField("Project", row.project), "Project");
    check(cursor.setField("ObjType", row.type), "ObjType");
    check(cursor.setField("ObjName", row.name), "ObjName");
    check(cursor.setField("ObjDesc", QString()), "ObjDesc");
  }
  check(cursor.endEdit(), "post");
  check(cursor.close(), "close");
}

void registerProject(const QString& project, const QString& directory) {
  host::TableCursor cursor;
  check(cursor.open("PROJLIST.DB"), "open PROJLIST.DB");
  check(cursor.edit(), "edit");
  check(cursor.end(), "end");
  check(cursor.insertAfterRecord(), "insert");
  check(cursor.setField("Project", project), "Project");
  check(cursor.setField("ProjDirectory", directory), "ProjDirectory");
  check(cursor.endEdit(), "post");
  check(cursor.close(), "close");
}

void setCurrentProject(const QString& project, const QString& directory) {
  writeIniRow({{"CurrentProject", project}, {"ProjDirectory", directory}});
}

QStringList catalogueKeys() {
  QStringList keys;
  for (const TableRow& row : readRows("OBJTBL.DB"))
    keys << at(row, "Project").toString() + "/" + at(row, "ObjType").toString() + "/" +
                at(row, "ObjName").toString();
  return keys;
}

QStringList registeredProjects() {
  QStringList projects;
  for (const TableRow& row : readRows("PROJLIST.DB")) projects << at(row, "Project").toString();
  return projects;
}

MainWindowTest::~MainWindowTest() {
  host::setFormOpenedHook({});
  if (m_form) {
    EXPECT_TRUE(m_form->unknownNames().isEmpty())
        << "handlers asked for " << m_form->unknownNames().join(", ").toStdString();
  }
  if (m_form && m_form->isShown()) m_form->close();
}

void MainWindowTest::openWindow() {
  m_form = std::make_unique<mainform::MainForm>();
  const host::Status built = m_form->build();
  ASSERT_TRUE(built) << built.message().toStdString();
  m_form->show();
  // Shortcuts reach a window only while it is the active one.
  QApplication::setActiveWindow(m_form->window());
}

QStringList MainWindowTest::listedNames() {
  host::FormObject list = m_form->object("OBJTBL");
  const int current = list.currentRow();
  QStringList names;
  for (int row = 0; row < list.rowCount(); ++row) {
    list.setCurrentRow(row);
    names << list.fieldValue("ObjName").toString();
  }
  if (current >= 0) list.setCurrentRow(current);
  return names;
}

int MainWindowTest::currentRow() { return m_form->object("OBJTBL").currentRow(); }

void MainWindowTest::click(std::string_view object) {
  QWidget* widget = m_form->object(object).widget();
  ASSERT_NE(widget, nullptr) << object;
  QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(widget->width() / 2, widget->height() / 2));
}

void MainWindowTest::rightPress(std::string_view object, QPoint at) {
  QWidget* widget = object.empty() ? m_form->window() : m_form->object(object).widget();
  ASSERT_NE(widget, nullptr) << object;
  QWidget* target = widget->childAt(at) ? widget->childAt(at) : widget;
  QTest::mousePress(target, Qt::RightButton, {}, target->mapFrom(widget, at));
  QTest::mouseRelease(target, Qt::RightButton, {}, target->mapFrom(widget, at));
}

QPoint MainWindowTest::listPoint(int row, int xTwips) const {
  const QWidget* frame = m_form->object("OBJTBL").widget();
  const int dpi = frame->logicalDpiY();
  return {toPixels(xTwips, dpi), toPixels(75 + 246 * row + 120, dpi)};
}

void MainWindowTest::rightPressList(int row, int xTwips) {
  QWidget* frame = m_form->object("OBJTBL").widget();
  const QPoint at = listPoint(row, xTwips);
  QWidget* target = frame->childAt(at) ? frame->childAt(at) : frame;
  QTest::mousePress(target, Qt::RightButton, {}, target->mapFrom(frame, at));
  QTest::mouseRelease(target, Qt::RightButton, {}, target->mapFrom(frame, at));
}

void MainWindowTest::doubleClickList(int row, int xTwips) {
  QWidget* frame = m_form->object("OBJTBL").widget();
  const QPoint at = listPoint(row, xTwips);
  QWidget* target = frame->childAt(at) ? frame->childAt(at) : frame;
  QTest::mouseDClick(target, Qt::LeftButton, {}, target->mapFrom(frame, at));
}

QString MainWindowTest::pressedBoxes() {
  QStringList pressed;
  for (const mainform::Category& category : mainform::categories()) {
    if (m_form->object(category.box).frameStyle() == 10) pressed << QString::fromUtf8(category.box);
  }
  return pressed.join(",");
}
