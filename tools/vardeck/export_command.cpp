// vardeck export TABLE|DIR|--project NAME --to FORMAT: tables into CSV,
// SQLite, XLSX or JSON lines. Each table that fails is named with its reason
// and the others are exported.
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

#include "host/export/export_rows.h"
#include "paradox/code_page_names.h"
#include "tools/vardeck/command.h"
#include "tools/vardeck/table_access.h"

namespace cli {

namespace {

namespace ex = host::exporting;

constexpr int kReadings = 4;

struct Request {
  QStringList tables;
  bool oneTable = true;
  QString defaultName;  // of the output, without extension
  QString destination;
  ex::Format format = ex::Format::Csv;
  ex::CsvOptions csv;
  bool force = false;  // an existing table or database not an export's may be replaced
  int codePage = 0;
  QString passwordFile;
  bool withDeleted = false;
};

bool parseCsvEncoding(const QString& word, ex::CsvOptions* csv) {
  if (word.compare(QLatin1String("utf-8"), Qt::CaseInsensitive) == 0) return true;
  if (word.compare(QLatin1String("utf-8-bom"), Qt::CaseInsensitive) == 0) {
    csv->byteOrderMark = true;
    return true;
  }
  bool ok = false;
  csv->codePage = parseCodePage(word, &ok);
  return ok;
}

QString defaultDestination(const Request& request) {
  const QString base = QDir::current().filePath(request.defaultName);
  if (request.oneTable || ex::holdsManyTables(request.format))
    return base + ex::extensionOf(request.format);
  return base + QLatin1Char('-') + ex::extensionOf(request.format).mid(1);
}

int exportAll(const Request& request, QTextStream& err) {
  if (request.destination != QLatin1String("-")) {
    const QFileInfo destination(request.destination);
    removeLeftovers(destination.absolutePath(), QStringLiteral("vardeck export"), err);
    if (destination.isDir())
      removeLeftovers(destination.absoluteFilePath(), QStringLiteral("vardeck export"), err);
  }
  auto target = ex::openTarget(request.format, request.destination, request.oneTable, request.csv,
                               {request.tables, request.force});
  if (!target) {
    err << "vardeck export: " << target.status().message() << "\n";
    return kUsage;
  }
  TableAccess access(request.codePage, request.passwordFile);
  access.setWithDeleted(request.withDeleted);
  const bool showProgress = progressShown();
  int failed = 0;
  int unreadable = 0;
  bool partly = false;  // a table exported with values it could not read
  for (const QString& path : request.tables) {
    const QString name = QFileInfo(path).fileName();
    auto table = access.open(path);
    if (!table) {
      err << "vardeck export: " << name << ": " << table.status().message() << "\n";
      ++failed;
      ++unreadable;
      continue;
    }
    // What the user should know of how it was read (records cut off, a blob
    // file missing) goes beside the export, not into it.
    if (const QString& notice = (*table)->info().notice; !notice.isEmpty())
      err << "vardeck export: " << name << ": " << notice << "\n";
    ex::Progress progress;
    if (showProgress) {
      progress = [&err, &name](qint64 done, qint64 total) {
        err << "\r" << name << ": " << done << " of " << total << " records" << Qt::flush;
        return true;
      };
    }
    const ex::TableShape shape = ex::shapeOf(**table, path);
    // More readings of the table let CSV and JSON rows be made on several threads.
    std::unique_ptr<host::ForeignTable> opened = std::move(table).value();
    auto readings = [&]() -> host::Result<std::unique_ptr<host::ForeignTable>> {
      if (opened) return std::move(opened);
      return access.open(path);
    };
    ex::UnreadableValues unreadableValues;
    const host::Status exported =
        ex::exportRows(readings, shape, **target, progress, kReadings, &unreadableValues);
    if (showProgress) err << "\n";
    if (!exported) {
      err << "vardeck export: " << name << ": " << exported.message() << "\n";
      ++failed;
    } else if (tellUnreadable(QStringLiteral("vardeck export"), name, unreadableValues, err)) {
      partly = true;
    }
  }
  if (failed == request.tables.size() && !request.tables.isEmpty()) {
    // Nothing to show for it: leave no empty file behind.
    return request.oneTable && unreadable ? kUsage : kSomeFailed;
  }
  if (const host::Status committed = (*target)->commit(); !committed) {
    err << "vardeck export: " << committed.message() << "\n";
    return kSomeFailed;
  }
  return failed || partly ? kSomeFailed : kSuccess;
}

}  // namespace

int runExport(const Invocation& call) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Exports a table, every table of a folder, or every catalogued table of a "
                     "project.\nOne table goes to one file; several go into one SQLite database "
                     "or XLSX workbook, or a folder of CSV or JSON lines files.\nExit status: 0 "
                     "done; 1 some tables failed or held values that could not be read (each "
                     "named); 2 a usage error or nothing that could be read; 3 no tables to "
                     "export."));
  parser.addPositionalArgument(QStringLiteral("TABLE|DIR"),
                               QStringLiteral("a table, or a folder of tables"));
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Shows this help."));
  const QCommandLineOption project(
      QStringLiteral("project"),
      QStringLiteral("Exports every catalogued table of the project NAME registered in the "
                     "working directory."),
      QStringLiteral("NAME"));
  const QCommandLineOption to(QStringLiteral("to"), QStringLiteral("csv, sqlite, xlsx or json."),
                              QStringLiteral("FORMAT"));
  const QCommandLineOption out(
      QStringLiteral("o"),
      QStringLiteral("The file (or folder, for several tables as CSV or JSON) to write; - for "
                     "standard output."),
      QStringLiteral("OUT"));
  const QCommandLineOption encoding(
      QStringLiteral("encoding"),
      QStringLiteral("Reads the tables' text in code page CP (866, cp866, ibm866, windows-1251, "
                     "latin1, roman8 ...), for tables that name none or the wrong one."),
      QStringLiteral("CP"));
  const QCommandLineOption csvEncoding(
      QStringLiteral("csv-encoding"),
      QStringLiteral("Writes CSV as utf-8 (the default), utf-8-bom or code page CP."),
      QStringLiteral("E"));
  const QCommandLineOption delimiter(QStringLiteral("delimiter"),
                                     QStringLiteral("The CSV field delimiter (default ,)."),
                                     QStringLiteral("C"));
  const QCommandLineOption quote(QStringLiteral("quote"),
                                 QStringLiteral("The CSV quote character (default \")."),
                                 QStringLiteral("C"));
  const QCommandLineOption passwordFile(
      QStringLiteral("password-file"),
      QStringLiteral("Reads a protected table's password from the first line of F."),
      QStringLiteral("F"));
  const QCommandLineOption deleted(
      QStringLiteral("deleted"),
      QStringLiteral("Exports the records of dBASE tables that are marked deleted too, with a "
                     "last field Deleted saying which they are."));
  const QCommandLineOption force(
      QStringLiteral("force"),
      QStringLiteral("Replaces an existing Paradox table or SQLite database at OUT (never one "
                     "of the tables exported)."));
  const QCommandLineOption recursive(
      QStringLiteral("r"), QStringLiteral("Exports the tables of DIR's subfolders too."));
  parser.addOptions({help, project, to, out, encoding, csvEncoding, delimiter, quote, passwordFile,
                     deleted, force, recursive});
  auto usage = [&](const QString& why) {
    call.err << "vardeck export: " << why << "\n";
    return int(kUsage);
  };
  if (!parser.parse(QStringList{QStringLiteral("vardeck export")} + call.arguments))
    return usage(parser.errorText());
  if (parser.isSet(help)) {
    call.out << parser.helpText();
    return kSuccess;
  }
  Request request;
  if (!parser.isSet(to) || !ex::parseFormat(parser.value(to), &request.format))
    return usage(QStringLiteral("say --to csv, sqlite, xlsx or json"));
  bool ok = true;
  if (parser.isSet(encoding)) {
    request.codePage = parseCodePage(parser.value(encoding), &ok);
    if (!ok) return usage(unknownCodePage(parser.value(encoding)));
  }
  if (parser.isSet(csvEncoding) && !parseCsvEncoding(parser.value(csvEncoding), &request.csv))
    return usage(QStringLiteral("no CSV encoding \"%1\"; give utf-8, utf-8-bom or %2")
                     .arg(parser.value(csvEncoding), host::paradox::acceptedCodePageNames()));
  for (const auto& [option, character] :
       {std::pair{&delimiter, &request.csv.delimiter}, std::pair{&quote, &request.csv.quote}}) {
    if (!parser.isSet(*option)) continue;
    QString value = parser.value(*option);
    if (value == QLatin1String("\\t") || value == QLatin1String("tab"))
      value = QStringLiteral("\t");
    if (value.size() != 1 || value == QLatin1String("\r") || value == QLatin1String("\n"))
      return usage(QStringLiteral("--%1 takes one character").arg(option->names().first()));
    *character = value.front();
  }
  if (request.csv.delimiter == request.csv.quote)
    return usage(QStringLiteral("the delimiter and the quote must differ"));
  request.passwordFile = parser.value(passwordFile);
  request.withDeleted = parser.isSet(deleted);
  request.force = parser.isSet(force);

  const QStringList positional = parser.positionalArguments();
  if (parser.isSet(project)) {
    if (!positional.isEmpty()) return usage(QStringLiteral("name a project or a table, not both"));
    auto tables = tablesOfProject(parser.value(project));
    if (!tables) return usage(tables.status().message());
    request.tables = *tables;
    request.oneTable = false;
    request.defaultName = parser.value(project);
  } else {
    if (positional.size() != 1) return usage(QStringLiteral("name one table or folder"));
    const QFileInfo source(positional.first());
    if (!source.exists()) return usage(QStringLiteral("%1 does not exist").arg(positional.first()));
    if (source.isDir()) {
      request.tables = tablesInFolder(source.filePath(), parser.isSet(recursive));
      request.oneTable = false;
      request.defaultName = QDir(source.absoluteFilePath()).dirName();
    } else {
      request.tables = {source.filePath()};
      request.defaultName = source.completeBaseName();
    }
  }
  if (request.tables.isEmpty()) {
    call.err << "vardeck export: there are no tables to export\n";
    return kNothing;
  }
  request.destination = parser.isSet(out) ? parser.value(out) : defaultDestination(request);
  return exportAll(request, call.err);
}

}  // namespace cli
