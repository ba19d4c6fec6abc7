#include <QApplication>
#include <QDir>
#include <QIcon>
#include <cstdio>

#include "forms/main/main_form.h"
#include "forms/main/start/command_line.h"
#include "forms/main/start/working_directory.h"
#include "host/forms/open_forms.h"
#include "host/messages/messages.h"
#include "host/windows/window_service.h"

namespace {

constexpr int kUsageStatus = 2;

int fail(const QString& message, int status) {
  std::fprintf(stderr, "brimlow: %s\n", qPrintable(message));
  return status;
}

// For a start from a launcher, where no one reads the standard error.
int failInBox(const QString& message) {
  host::msgStop(QStringLiteral("Error"), message);
  return fail(message, 1);
}

}  // namespace

// The main window of Vardeck. The working directory is the one named on the
// command line, else the default one (defaultWorkingDirectory); the form's
// tables are found there as the process's current directory.
int main(int argc, char** argv) {
  // Help and version need no display: print them from the offscreen platform.
  if (mainform::asksForTextOnly(argc, argv)) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("brimlow"));
  QApplication::setApplicationVersion(QStringLiteral(VARDECK_VERSION));
  QGuiApplication::setDesktopFileName(QStringLiteral(VARDECK_APP_ID));
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral(VARDECK_APP_ID)));

  const auto request = mainform::readCommandLine(app.arguments());
  if (!request) return fail(request.status().message(), kUsageStatus);
  using Kind = mainform::StartRequest::Kind;
  const auto chosen = request->kind == Kind::Directory ? host::Result<QString>(request->path)
                                                       : mainform::defaultWorkingDirectory();
  if (!chosen) return failInBox(chosen.status().message());
  const QString directory = chosen.value();
  const auto prepared = mainform::prepareWorkingDirectory(directory);
  if (!prepared) {
    return failInBox(QStringLiteral("The working directory %1 could not be prepared: %2")
                         .arg(directory, prepared.status().message()));
  }
  if (!QDir::setCurrent(directory)) {
    return failInBox(QStringLiteral("Cannot work in %1").arg(directory));
  }

  mainform::MainForm form;
  if (host::Status built = form.build(); !built) {
    host::msgStop(QStringLiteral("Error"), built.message());
    return 1;
  }
  host::registerMainForm(&form);
  // Exit closes the form, which hides its window: that alone ends no event loop.
  QObject::connect(&form, &host::Form::closed, &app, &QCoreApplication::quit);
  form.show();
  if (prepared.value() == mainform::Preparation::Prepared) {
    host::message(mainform::preparedMessage(directory));
  }
  if (request->kind == Kind::Table) host::windows().openTable(request->path);
  return app.exec();
}
