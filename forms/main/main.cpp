#include <QApplication>

#include "data/project_tables.h"
#include "forms/main/main_form.h"
#include "host/forms/open_forms.h"
#include "host/messages/messages.h"
#include "host/windows/protected_tables.h"

// The main window of Vardeck; the working directory is the process's
// current directory.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  host::setProtectedTables(data::projectTableNames());
  mainform::MainForm form;
  if (host::Status built = form.build(); !built) {
    host::msgStop(QStringLiteral("Error"), built.message());
    return 1;
  }
  host::registerMainForm(&form);
  // Exit closes the form, which hides its window: that alone ends no event loop.
  QObject::connect(&form, &host::Form::closed, &app, &QCoreApplication::quit);
  form.show();
  return app.exec();
}
