#pragma once

#include <gtest/gtest.h>

#include <QPoint>
#include <QString>
#include <QStringList>
#include <memory>
#include <ostream>
#include <string_view>
#include <vector>

#include "forms/main/main_form.h"
#include "host/messages/recording_messages.h"
#include "host/windows/window_service.h"
#include "tests/support/table_rows.h"
#include "tests/support/work_dir.h"

// Readable values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

struct CatalogueRow {
  QString project, type, name;
};

// Writes rows into the working directory's tables as the dialogs would.
void addCatalogueRows(const std::vector<CatalogueRow>& rows);
void registerProject(const QString& project, const QString& directory);
void setCurrentProject(const QString& project, const QString& directory);
// Projects of every OBJTBL.DB row ("project/type/name"), in key order.
QStringList catalogueKeys();
QStringList registeredProjects();

// A window service that records each request instead of opening a window.
class RecordingWindows : public host::WindowService {
 public:
  RecordingWindows() { host::installWindowService(this); }
  ~RecordingWindows() override { host::installWindowService(nullptr); }
  QStringList requests;

  void openTable(const QString& path) override { requests << "openTable " + path; }
  void openQuery(const QString& path) override { requests << "openQuery " + path; }
  void restructureTable(const QString& path) override { requests << "restructureTable " + path; }
  void createTable(const QString& name) override { requests << "createTable " + name; }
  void runForm(const QString& path) override { requests << "runForm " + path; }
  void designForm(const QString& path) override { requests << "designForm " + path; }
  void newForm() override { requests << "newForm"; }
  void viewReport(const QString& path) override { requests << "viewReport " + path; }
  void designReport(const QString& path) override { requests << "designReport " + path; }
  void newReport() override { requests << "newReport"; }
};

// A fresh working directory with the delivered tables, a message service
// that records, and the main window built and shown on demand.
class MainWindowTest : public ::testing::Test {
 protected:
  ~MainWindowTest() override;

  // Builds and shows the main window; its start-up runs.
  void openWindow();
  mainform::MainForm& window() { return *m_form; }

  // The names the list shows, top to bottom, and its current row.
  QStringList listedNames();
  int currentRow();

  void click(std::string_view object);
  void rightPress(std::string_view object, QPoint at = {4, 4});
  // A point of the list's record row `row`, in twips from the frame's
  // left edge: a picture cell at 200, a name cell at 1000.
  QPoint listPoint(int row, int xTwips) const;
  void rightPressList(int row, int xTwips);
  void doubleClickList(int row, int xTwips);

  // The box that looks pressed, or several names when more than one does.
  QString pressedBoxes();

  TempWorkDir m_work;
  host::RecordingMessages m_messages;
  std::unique_ptr<mainform::MainForm> m_form;
};
