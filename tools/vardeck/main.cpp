// vardeck COMMAND ...: tables and projects from the command line, for
// scripts. Every table is reached through the host library, as the windows
// reach it.
#include <QCoreApplication>
#include <QTextStream>

#include "tools/vardeck/command.h"

namespace {

void printUsage(QTextStream& stream) {
  stream << "Usage: vardeck COMMAND [ARGUMENTS...]\n\nCommands:\n";
  for (const cli::Command& command : cli::commands()) {
    stream << "  " << QString::fromLatin1(command.name).leftJustified(10) << command.summary
           << "\n";
  }
  stream << "\n`vardeck COMMAND --help` says more about each.\n";
  stream.flush();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("vardeck"));
  QCoreApplication::setApplicationVersion(QStringLiteral(VARDECK_VERSION));
  QTextStream out(stdout);
  QTextStream err(stderr);

  QStringList arguments = app.arguments().mid(1);
  if (arguments.isEmpty()) {
    printUsage(err);
    return cli::kUsage;
  }
  const QString name = arguments.takeFirst();
  if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
    printUsage(out);
    return cli::kSuccess;
  }
  if (name == QLatin1String("--version")) {
    out << "vardeck " << VARDECK_VERSION << Qt::endl;
    return cli::kSuccess;
  }
  for (const cli::Command& command : cli::commands()) {
    if (name == QLatin1String(command.name)) {
      const int status = command.run({arguments, out, err});
      out.flush();
      err.flush();
      return status;
    }
  }
  err << "vardeck: no command \"" << name << "\"\n";
  printUsage(err);
  return cli::kUsage;
}
