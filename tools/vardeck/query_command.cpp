// vardeck query FILE.QBE: runs a saved query and writes its answer, to
// standard output as CSV unless told otherwise.
#include <QCommandLineParser>
#include <QFileInfo>

#include "host/export/export_rows.h"
#include "host/query/qbe_run.h"
#include "tools/vardeck/command.h"
#include "tools/vardeck/table_access.h"

namespace cli {

int runQuery(const Invocation& call) {
  namespace ex = host::exporting;
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Runs a saved query (.QBE) over the tables of its folder and writes the "
                     "answer."));
  parser.addPositionalArgument(QStringLiteral("FILE.QBE"), QStringLiteral("the query"));
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Shows this help."));
  const QCommandLineOption to(QStringLiteral("to"),
                              QStringLiteral("csv (the default), sqlite, xlsx or json."),
                              QStringLiteral("FORMAT"));
  const QCommandLineOption out(QStringLiteral("o"),
                               QStringLiteral("The file to write; standard output by default."),
                               QStringLiteral("OUT"));
  const QCommandLineOption encoding(
      QStringLiteral("encoding"),
      QStringLiteral("Reads the query and its tables' text in code page CP."),
      QStringLiteral("CP"));
  parser.addOptions({help, to, out, encoding});
  auto usage = [&](const QString& why) {
    call.err << "vardeck query: " << why << "\n";
    return int(kUsage);
  };
  if (!parser.parse(QStringList{QStringLiteral("vardeck query")} + call.arguments))
    return usage(parser.errorText());
  if (parser.isSet(help)) {
    call.out << parser.helpText();
    return kSuccess;
  }
  if (parser.positionalArguments().size() != 1) return usage(QStringLiteral("name one query"));
  ex::Format format = ex::Format::Csv;
  if (parser.isSet(to) && !ex::parseFormat(parser.value(to), &format))
    return usage(QStringLiteral("say --to csv, sqlite, xlsx or json"));
  host::ForeignOpenOptions options;
  if (parser.isSet(encoding)) {
    bool ok = false;
    options.codePage = parseCodePage(parser.value(encoding), &ok);
    if (!ok) return usage(unknownCodePage(parser.value(encoding)));
  }
  const QString path = parser.positionalArguments().first();
  const QString destination = parser.isSet(out) ? parser.value(out) : QStringLiteral("-");
  if (destination == QLatin1String("-") && ex::holdsManyTables(format))
    return usage(QStringLiteral("an SQLite or XLSX answer needs -o OUT"));

  host::TaskProgress progress;
  if (progressShown()) {
    progress = [&call](qint64 done, qint64 total) {
      call.err << "\rquery: " << done << " of " << total << " records" << Qt::flush;
      return true;
    };
  }
  auto answer = host::query::runQbeFile(path, progress, options);
  if (progressShown()) call.err << "\n";
  if (!answer) {
    call.err << "vardeck query: " << answer.status().message() << "\n";
    return kUsage;
  }
  auto target = ex::openTarget(format, destination, true);
  if (!target) return usage(target.status().message());
  ex::TableShape shape;
  shape.name = QFileInfo((*answer)->definition().name).completeBaseName();
  shape.def = (*answer)->definition();
  if (host::Status written = ex::exportRows(**answer, shape, **target); !written) {
    call.err << "vardeck query: " << written.message() << "\n";
    return kSomeFailed;
  }
  call.out.flush();
  if (host::Status committed = (*target)->commit(); !committed) {
    call.err << "vardeck query: " << committed.message() << "\n";
    return kSomeFailed;
  }
  return kSuccess;
}

}  // namespace cli
