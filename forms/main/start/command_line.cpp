#include "forms/main/start/command_line.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <cstring>

#include "paradox/foreign_table.h"

namespace mainform {

namespace {

using host::Status;

// What a path on the command line stands for, told by its content: a
// directory, a table either reader opens, or neither.
host::Result<StartRequest> classify(const QString& argument) {
  const QFileInfo file(argument);
  const QString path = file.absoluteFilePath();
  if (file.isDir()) return StartRequest{StartRequest::Kind::Directory, path};
  if (!file.exists()) {
    return Status::error(Status::Code::NotFound, QStringLiteral("%1 does not exist").arg(path));
  }
  // A saved query is text: its answer opens in a table window.
  if (file.suffix().compare(QLatin1String("qbe"), Qt::CaseInsensitive) == 0)
    return StartRequest{StartRequest::Kind::Query, path};
  const auto table = host::ForeignTable::open(path);
  // A protected table is still a table: its window asks for the password;
  // and so is a damaged one, which the window offers to verify and repair.
  if (table || table.status().code() == Status::Code::Refused ||
      (table.status().code() == Status::Code::Damaged && host::beginsAsTable(path))) {
    return StartRequest{StartRequest::Kind::Table, path};
  }
  return Status::error(Status::Code::Invalid,
                       QStringLiteral("%1 is neither a directory nor a table (%2)")
                           .arg(path, table.status().message()));
}

Status tooManyPaths(qsizetype count) {
  return Status::error(Status::Code::Invalid,
                       QStringLiteral("One directory or table at most, not %1").arg(count));
}

}  // namespace

host::Status refusalBeforeDisplay(const QStringList& arguments) {
  const QStringList paths = arguments.mid(1);
  for (const QString& path : paths) {
    if (path.startsWith(QLatin1Char('-'))) return Status::ok();
  }
  if (paths.size() > 1) return tooManyPaths(paths.size());
  if (paths.isEmpty()) return Status::ok();
  const auto request = classify(paths.first());
  return request ? Status::ok() : request.status();
}

TextOnly asksForTextOnly(int argc, const char* const* argv) {
  static const char* const textOnly[] = {"-h", "-?", "--help", "-v", "--version"};
  TextOnly asks = TextOnly::No;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) break;
    if (std::strcmp(argv[i], "--help-all") == 0) return TextOnly::WithQtOptions;
    for (const char* option : textOnly) {
      if (std::strcmp(argv[i], option) == 0) asks = TextOnly::Ours;
    }
  }
  return asks;
}

host::Result<StartRequest> readCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("The main window of Vardeck: the projects of Paradox-table applications\n"
                     "and their objects.\n\n"
                     "The working directory is DIR when given; else the current directory when\n"
                     "it holds PROINI.DB; else $XDG_DATA_HOME/vardeck (~/.local/share/vardeck).\n"
                     "One that holds none of the tables is prepared with the delivered ones.\n"
                     "A TABLE given opens in a table window beside the main window; a saved\n"
                     "query (a .QBE file) opens its answer there."));
  parser.addPositionalArgument(QStringLiteral("DIR|TABLE"),
                               QStringLiteral("The working directory, or a table to open."),
                               QStringLiteral("[DIR | TABLE]"));
  parser.addHelpOption();
  parser.addVersionOption();
  if (!parser.parse(arguments)) {
    return Status::error(Status::Code::Invalid, parser.errorText());
  }
  // Prints and exits for help, help-all and version, as Qt's programs do.
  parser.process(arguments);
  const QStringList paths = parser.positionalArguments();
  if (paths.size() > 1) return tooManyPaths(paths.size());
  if (paths.isEmpty()) return StartRequest{};
  return classify(paths.first());
}

}  // namespace mainform
