// vardeck query FILE.QBE: runs a saved query and writes its answer, to
// standard output as CSV unless told otherwise.
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "host/export/export_rows.h"
#include "host/query/qbe_run.h"
#include "tools/vardeck/command.h"
#include "tools/vardeck/table_access.h"

namespace cli {

namespace {

// The query and the tables it names, which its answer must never be written over.
QStringList queryInputs(const QString& path) {
  QStringList inputs{path};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return inputs;
  auto query = host::query::parseQbe(file.read(1 << 20));
  if (!query) return inputs;
  const QDir folder = QFileInfo(path).absoluteDir();
  for (const host::query::QbeTableBlock& block : query->tables) {
    QString name = block.table;
    for (const QString& alias : {QStringLiteral(":WORK:"), QStringLiteral(":PRIV:")}) {
      if (name.startsWith(alias, Qt::CaseInsensitive)) name = name.mid(alias.size());
    }
    if (QFileInfo(name).suffix().isEmpty()) name += QStringLiteral(".DB");
    inputs << folder.filePath(QFileInfo(name).fileName());
  }
  return inputs;
}

}  // namespace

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
  const QCommandLineOption force(
      QStringLiteral("force"),
      QStringLiteral("Replaces an existing Paradox table or SQLite database at OUT (never the "
                     "query or a table it reads)."));
  parser.addOptions({help, to, out, encoding, force});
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
  if (destination != QLatin1String("-"))
    removeLeftovers(QFileInfo(destination).absolutePath(), QStringLiteral("vardeck query"),
                    call.err);
  auto target = ex::openTarget(format, destination, true, {},
                               {queryInputs(path), parser.isSet(force)});
  if (!target) return usage(target.status().message());
  ex::TableShape shape;
  shape.name = QFileInfo((*answer)->definition().name).completeBaseName();
  shape.def = (*answer)->definition();
  ex::UnreadableValues unreadable;
  if (host::Status written = ex::exportRows(**answer, shape, **target, {}, &unreadable);
      !written) {
    call.err << "vardeck query: " << written.message() << "\n";
    return kSomeFailed;
  }
  call.out.flush();
  if (host::Status committed = (*target)->commit(); !committed) {
    call.err << "vardeck query: " << committed.message() << "\n";
    return kSomeFailed;
  }
  return tellUnreadable(QStringLiteral("vardeck query"), shape.name, unreadable, call.err)
             ? kSomeFailed
             : kSuccess;
}

}  // namespace cli
