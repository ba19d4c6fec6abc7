// vardeck-setup DIR: writes the delivered tables into a working directory.
// A table that exists is never overwritten.
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

#include "data/project_tables.h"
#include "tools/setup/demo_project.h"
#include "tools/setup/setup_options.h"

namespace {

QTextStream& out() {
  static QTextStream stream(stdout);
  return stream;
}

QTextStream& err() {
  static QTextStream stream(stderr);
  return stream;
}

int fail(const QString& message) {
  err() << "vardeck-setup: " << message << Qt::endl;
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QString usage = QStringLiteral("Usage: vardeck-setup [--demo] DIR");
  const QStringList arguments = app.arguments().mid(1);
  if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
    out() << usage << "\n\nWrites the delivered tables into DIR, keeping any that exist.\n"
          << "  --demo  also write a small demo project into DIR/demo and make it current\n";
    return 0;
  }
  const QStringList knownFlags{QStringLiteral("--demo")};
  QString error;
  const auto options = parseSetupArguments(arguments, knownFlags, &error);
  if (!options) {
    return fail(error + QStringLiteral("\n") + usage);
  }
  const QString directory = QDir(options->directory).absolutePath();
  if (!QDir().mkpath(directory)) {
    return fail(QStringLiteral("Cannot make the directory %1").arg(directory));
  }

  QStringList kept;
  const host::Status written = data::writeDeliveredTables(directory, &kept);
  for (const QString& table : kept) {
    out() << table << " exists in " << directory << " and is kept as it is." << Qt::endl;
  }
  if (!written) return fail(written.message());
  out() << "The tables are ready in " << directory << "." << Qt::endl;
  if (options->flags.contains(QStringLiteral("--demo"))) {
    QStringList said;
    const host::Status demo = setup::writeDemoProject(directory, &said);
    for (const QString& line : said) out() << line << "." << Qt::endl;
    if (!demo) return fail(demo.message());
  }
  return 0;
}
