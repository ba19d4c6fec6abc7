#include "host/windows/qt_window_service.h"

#include "host/windows/create_table_dialog.h"
#include "host/windows/object_window.h"
#include "host/windows/restructure_dialog.h"
#include "host/windows/table_window.h"

namespace host {

void QtWindowService::openTable(const QString& path) { TableWindow::open(path); }

void QtWindowService::openQuery(const QString& path) { TableWindow::openQuery(path); }

void QtWindowService::restructureTable(const QString& path) { RestructureDialog::open(path); }

void QtWindowService::createTable(const QString& proposedName) {
  CreateTableDialog::open(proposedName);
}

void QtWindowService::runForm(const QString& path) {
  ObjectWindow::open(ObjectWindow::Kind::Form, ObjectWindow::Mode::Run, path);
}

void QtWindowService::designForm(const QString& path) {
  ObjectWindow::open(ObjectWindow::Kind::Form, ObjectWindow::Mode::Design, path);
}

void QtWindowService::newForm() { ObjectWindow::openNew(ObjectWindow::Kind::Form); }

void QtWindowService::viewReport(const QString& path) {
  ObjectWindow::open(ObjectWindow::Kind::Report, ObjectWindow::Mode::View, path);
}

void QtWindowService::designReport(const QString& path) {
  ObjectWindow::open(ObjectWindow::Kind::Report, ObjectWindow::Mode::Design, path);
}

void QtWindowService::newReport() { ObjectWindow::openNew(ObjectWindow::Kind::Report); }

}  // namespace host
