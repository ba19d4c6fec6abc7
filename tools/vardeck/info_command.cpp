// vardeck info TABLE: what the table window's Information view shows.
#include <QCommandLineParser>

#include "host/tables/table_information.h"
#include "tools/vardeck/command.h"
#include "tools/vardeck/table_access.h"

namespace cli {

int runInfo(const Invocation& call) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Shows what a table's files say about it."));
  parser.addPositionalArgument(QStringLiteral("TABLE"),
                               QStringLiteral("a Paradox or SQLite table"));
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Shows this help."));
  const QCommandLineOption encoding(QStringLiteral("encoding"),
                                    QStringLiteral("Reads the table's text in code page CP."),
                                    QStringLiteral("CP"));
  const QCommandLineOption passwordFile(
      QStringLiteral("password-file"),
      QStringLiteral("Reads a protected table's password from the first line of F."),
      QStringLiteral("F"));
  parser.addOptions({help, encoding, passwordFile});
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
  auto table = access.open(path);
  if (!table) {
    call.err << "vardeck info: " << table.status().message() << "\n";
    return kUsage;
  }
  for (const auto& [label, value] : host::tableInformation(**table, path))
    call.out << label << ": " << value << "\n";
  return kSuccess;
}

}  // namespace cli
