// vardeck info TABLE: what the table window's Information view shows.
#include <QCommandLineParser>
#include <QFileInfo>

#include "host/tables/table_information.h"
#include "tools/vardeck/command.h"
#include "tools/vardeck/table_access.h"

namespace cli {

namespace {

// Prints what the table at `path` says about itself; false, said on the
// error stream, when it cannot be read.
bool showInfo(TableAccess& access, const QString& path, const Invocation& call) {
  auto table = access.open(path);
  if (!table) {
    call.err << "vardeck info: " << table.status().message() << "\n";
    return false;
  }
  for (const auto& [label, value] : host::tableInformation(**table, path))
    call.out << label << ": " << value << "\n";
  return true;
}

}  // namespace

int runInfo(const Invocation& call) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Shows what a table's files say about it; for a folder, about each of its "
                     "tables.\nExit status: 0 done; 1 some tables could not be read (each "
                     "named); 2 a usage error or a table that cannot be read; 3 no tables in "
                     "the folder."));
  parser.addPositionalArgument(QStringLiteral("TABLE|DIR"),
                               QStringLiteral("a Paradox or SQLite table, or a folder of them"));
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Shows this help."));
  const QCommandLineOption encoding(QStringLiteral("encoding"),
                                    QStringLiteral("Reads the table's text in code page CP."),
                                    QStringLiteral("CP"));
  const QCommandLineOption passwordFile(
      QStringLiteral("password-file"),
      QStringLiteral("Reads a protected table's password from the first line of F."),
      QStringLiteral("F"));
  const QCommandLineOption recursive(
      QStringLiteral("r"), QStringLiteral("For a folder, the tables of its subfolders too."));
  parser.addOptions({help, encoding, passwordFile, recursive});
  if (!parser.parse(QStringList{QStringLiteral("vardeck info")} + call.arguments)) {
    call.err << "vardeck info: " << parser.errorText() << "\n";
    return kUsage;
  }
  if (parser.isSet(help)) {
    call.out << parser.helpText();
    return kSuccess;
  }
  if (parser.positionalArguments().size() != 1) {
    call.err << "vardeck info: name one table\n" << parser.helpText();
    return kUsage;
  }
  bool pageOk = true;
  const int codePage = parser.isSet(encoding) ? parseCodePage(parser.value(encoding), &pageOk) : 0;
  if (!pageOk) {
    call.err << "vardeck info: " << unknownCodePage(parser.value(encoding)) << "\n";
    return kUsage;
  }
  const QString path = parser.positionalArguments().first();
  TableAccess access(codePage, parser.value(passwordFile));
  if (!QFileInfo(path).isDir()) return showInfo(access, path, call) ? kSuccess : kUsage;
  const QStringList tables = tablesInFolder(path, parser.isSet(recursive));
  if (tables.isEmpty()) {
    call.err << "vardeck info: " << path << ": no tables\n";
    return kNothing;
  }
  int failed = 0;
  for (qsizetype i = 0; i < tables.size(); ++i) {
    if (i > 0) call.out << "\n";
    failed += showInfo(access, tables[i], call) ? 0 : 1;
  }
  return failed ? kSomeFailed : kSuccess;
}

}  // namespace cli
