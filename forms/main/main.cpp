#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QStringList>
#include <cstdio>
#include <memory>

#include "data/project_tables.h"
#include "forms/main/main_form.h"
#include "forms/main/start/command_line.h"
#include "forms/main/start/working_directory.h"
#include "host/forms/after_first_frame.h"
#include "host/forms/font_preparation.h"
#include "host/forms/open_forms.h"
#include "host/messages/messages.h"
#include "host/windows/protected_tables.h"
#include "host/windows/window_service.h"

namespace {

constexpr int kUsageStatus = 2;

int fail(const QString& message, int status) {
  std::fprintf(stderr, "brimlow: %s\n", qPrintable(message));
  return status;
}

// Looking the icon up in the icon theme reads the theme's whole index, as
// long again as the rest of the window's set-up: the main window takes it
// just after its first frame, a box shown before that first.
void setProgramIcon() {
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral(VARDECK_APP_ID)));
}

// For a start from a launcher, where no one reads the standard error.
int failInBox(const QString& message) {
  setProgramIcon();
  host::msgStop(QStringLiteral("Error"), message);
  return fail(message, 1);
}

void nameApplication() {
  QCoreApplication::setApplicationName(QStringLiteral("brimlow"));
  QCoreApplication::setApplicationVersion(QStringLiteral(VARDECK_VERSION));
}

// Help and version, printed without a display: Qt's own options come from a
// GUI application on the offscreen platform, the rest needs none.
int printTextOnly(int argc, char** argv, mainform::TextOnly asked) {
  std::unique_ptr<QCoreApplication> app;
  if (asked == mainform::TextOnly::WithQtOptions) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app = std::make_unique<QApplication>(argc, argv);
  } else {
    app = std::make_unique<QCoreApplication>(argc, argv);
  }
  nameApplication();
  // Prints and exits; it comes back only for a mistake on the command line.
  const auto request = mainform::readCommandLine(app->arguments());
  return fail(request.status().message(), kUsageStatus);
}

}  // namespace

// The main window of Vardeck. The working directory is the one named on the
// command line, else the default one (defaultWorkingDirectory); the form's
// tables are found there as the process's current directory.
int main(int argc, char** argv) {
  if (const auto asked = mainform::asksForTextOnly(argc, argv); asked != mainform::TextOnly::No) {
    return printTextOnly(argc, argv, asked);
  }
  {
    // A path refused is told without a display, which may be missing, and
    // without an application of its own before the real one.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    if (const host::Status refused = mainform::refusalBeforeDisplay(arguments); !refused)
      return fail(refused.message(), kUsageStatus);
  }
  QApplication app(argc, argv);
  host::FontPreparation fonts;
  host::setProtectedTables(data::projectTableNames());
  nameApplication();
  QGuiApplication::setDesktopFileName(QStringLiteral(VARDECK_APP_ID));

  const auto request = mainform::readCommandLine(app.arguments());
  if (!request) return fail(request.status().message(), kUsageStatus);
  using Kind = mainform::StartRequest::Kind;
  const auto chosen = request->kind == Kind::Directory ? host::Result<QString>(request->path)
                                                       : mainform::defaultWorkingDirectory();
  if (!chosen) return failInBox(chosen.status().message());
  const QString& directory = chosen.value();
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
    setProgramIcon();
    host::msgStop(QStringLiteral("Error"), built.message());
    return 1;
  }
  host::registerMainForm(&form);
  // Exit closes the form, which hides its window: that alone ends no event loop.
  QObject::connect(&form, &host::Form::closed, &app, &QCoreApplication::quit);
  fonts.wait();
  form.show();
  // Asked for after show(), so it comes before the start-up checks' box.
  host::afterFirstFrame(form.window(), setProgramIcon);
  if (prepared.value() == mainform::Preparation::Prepared) {
    host::message(mainform::preparedMessage(directory));
  }
  // A window manager places the main window when it maps it; the table's
  // window is placed beside it only once that position is known.
  host::afterFirstFrame(form.window(), [kind = request->kind, path = request->path] {
    if (kind == Kind::Table) host::windows().openTable(path);
    if (kind == Kind::Query) host::windows().openQuery(path);
  });
  return app.exec();
}
