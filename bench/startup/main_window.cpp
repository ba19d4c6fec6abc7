// The program's main window started as the program starts it, in the
// current directory, reporting its first frame.
#include <QApplication>
#include <cstdio>

#include "bench/startup/first_frame.h"
#include "forms/main/main_form.h"
#include "host/forms/open_forms.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  mainform::MainForm form;
  if (host::Status built = form.build(); !built) {
    std::fprintf(stderr, "%s\n", qPrintable(built.message()));
    return 1;
  }
  host::registerMainForm(&form);
  FirstFrame frame(form.window());
  form.show();
  return app.exec();
}
