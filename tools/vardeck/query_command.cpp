// vardeck query FILE.QBE: runs a saved query and writes its answer where
// the query puts it (ANSWER:), or elsewhere as told, or as CSV to standard
// output when it names no place.
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

#include "host/export/exact_text.h"
#include "host/export/export_rows.h"
#include "host/query/qbe_answer_file.h"
#include "host/query/qbe_change.h"
#include "host/query/qbe_run.h"
#include "host/query/qbe_scan.h"
#include "tools/vardeck/command.h"
#include "tools/vardeck/query_places.h"
#include "tools/vardeck/table_access.h"

namespace cli {

namespace {

QString recordText(const host::TableDef& def, const QVariantList& row) {
  QStringList values;
  for (int f = 0; f < row.size(); ++f) values << host::exporting::exactText(def.fields[f], row[f]);
  return values.join(QStringLiteral(", "));
}

// A line per table with its counts, and with `records` each record.
void reportChanges(QTextStream& out, const host::query::QbeChanges& changes, bool records,
                   bool dryRun) {
  const QStringList counts = host::query::changeCounts(changes);
  for (int n = 0; n < changes.tables.size(); ++n) {
    const host::query::QbeTableChange& t = changes.tables[n];
    out << counts[n] << (dryRun ? " (not written)" : "") << "\n";
    if (!records) continue;
    for (const QVariantList& row : t.inserted)
      out << "  insert: " << recordText(t.def, row) << "\n";
    for (const QVariantList& row : t.deleted) out << "  delete: " << recordText(t.def, row) << "\n";
    for (int i = 0; i < t.changedTo.size(); ++i)
      out << "  change: " << recordText(t.def, t.changedFrom[i]) << " -> "
          << recordText(t.def, t.changedTo[i]) << "\n";
    for (const QVariantList& row : t.keyViolations)
      out << "  key violation: " << recordText(t.def, row) << "\n";
  }
  for (const QString& aux : changes.auxiliaryTables) out << "written: " << aux << "\n";
}

}  // namespace

int runQuery(const Invocation& call) {
  namespace ex = host::exporting;
  namespace q = host::query;
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Runs a saved query (.QBE) over the tables of its folder and writes the "
                     "answer where the query names it, or as told."));
  parser.addPositionalArgument(QStringLiteral("FILE.QBE"), QStringLiteral("the query"));
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Shows this help."));
  const QCommandLineOption to(QStringLiteral("to"),
                              QStringLiteral("csv, sqlite, xlsx or json, instead of the query's "
                                             "own answer table."),
                              QStringLiteral("FORMAT"));
  const QCommandLineOption out(QStringLiteral("o"),
                               QStringLiteral("The file to write (- for standard output) instead "
                                              "of the query's own answer table."),
                               QStringLiteral("OUT"));
  const QCommandLineOption encoding(
      QStringLiteral("encoding"),
      QStringLiteral("Reads the query and its tables' text in code page CP."),
      QStringLiteral("CP"));
  const QCommandLineOption set(QStringLiteral("set"),
                               QStringLiteral("The value of the query's variable ~NAME."),
                               QStringLiteral("NAME=VALUE"));
  const PlaceOptions places;
  const QCommandLineOption dryRun(QStringLiteral("dry-run"),
                                  QStringLiteral("For a query that changes tables: says what it "
                                                 "would change, and writes nothing."));
  const QCommandLineOption verbose(
      {QStringLiteral("v"), QStringLiteral("verbose")},
      QStringLiteral("Says what the query changed, record by record."));
  const QCommandLineOption force(
      QStringLiteral("force"),
      QStringLiteral("Replaces an existing Paradox table or SQLite database at OUT (never the "
                     "query or a table it reads)."));
  parser.addOptions({help, to, out, encoding, set});
  places.addTo(parser);
  parser.addOptions({dryRun, verbose, force});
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
  auto settings = places.settings(parser);
  if (!settings) return usage(settings.status().message());
  for (const QString& assignment : parser.values(set)) {
    QString name;
    QString value;
    if (!splitAssignment(assignment, &name, &value))
      return usage(QStringLiteral("say --set NAME=VALUE, not \"%1\"").arg(assignment));
    settings->variables.insert(name, value);
  }

  const QString path = parser.positionalArguments().first();
  auto query = q::readQbeFile(path, options.codePage);
  if (!query) return usage(query.status().message());
  const QString directory = QFileInfo(path).absolutePath();
  if (q::findsRow(*query)) {
    auto found = q::findQbe(*query, directory, {}, options, *settings);
    if (!found) {
      call.err << "vardeck query: " << QFileInfo(path).fileName() << ", "
               << found.status().message() << "\n";
      return kUsage;
    }
    call.out << QFileInfo(found->table).fileName() << ": "
             << (found->row < 0 ? QStringLiteral("no record found")
                                : QStringLiteral("record %1").arg(found->row + 1))
             << "\n";
    return kSuccess;
  }
  if (q::changesTables(*query)) {
    if (parser.isSet(out) || parser.isSet(to))
      return usage(QStringLiteral("a query that changes tables has no answer to write"));
    if (!parser.isSet(places.priv) && !parser.isSet(dryRun) && !QDir().mkpath(settings->priv))
      return usage(QStringLiteral("cannot make the private folder %1").arg(settings->priv));
    auto changed =
        q::runChangingQbe(*query, directory, parser.isSet(dryRun), {}, options, *settings);
    if (!changed) {
      call.err << "vardeck query: " << QFileInfo(path).fileName() << ", "
               << changed.status().message() << "\n";
      return changed.status().code() == host::Status::Code::IoError ? int(kSomeFailed)
                                                                    : int(kUsage);
    }
    if (parser.isSet(dryRun) || parser.isSet(verbose))
      reportChanges(call.out, *changed, parser.isSet(verbose), parser.isSet(dryRun));
    return kSuccess;
  }
  const bool elsewhere = parser.isSet(out) || parser.isSet(to);
  QString answerPath;
  if (!elsewhere) {
    auto named = q::answerTablePath(*query, directory, *settings, !parser.isSet(places.priv));
    if (!named)
      return usage(QFileInfo(path).fileName() + QStringLiteral(", ") + named.status().message());
    answerPath = *named;
  }
  const QString destination = parser.isSet(out) ? parser.value(out) : QStringLiteral("-");
  if (answerPath.isEmpty() && destination == QLatin1String("-") && ex::holdsManyTables(format))
    return usage(QStringLiteral("an SQLite or XLSX answer needs -o OUT"));

  host::TaskProgress progress;
  if (progressShown()) {
    progress = [&call](qint64 done, qint64 total) {
      call.err << "\rquery: " << done << " of " << total << " records" << Qt::flush;
      return true;
    };
  }
  auto answer = q::runQbe(*query, directory, progress, options, *settings);
  if (progressShown()) call.err << "\n";
  if (!answer) {
    call.err << "vardeck query: " << QFileInfo(path).fileName() << ", " << answer.status().message()
             << "\n";
    return kUsage;
  }
  if (!answerPath.isEmpty()) {
    if (host::Status written =
            q::writeQueryAnswer(**answer, *query, directory, *settings, answerPath, progress);
        !written) {
      call.err << "vardeck query: " << written.message() << "\n";
      return kSomeFailed;
    }
    return kSuccess;
  }
  // The answer never goes over the query or a table it reads.
  QStringList inputs = q::inputPathsOf(*query, directory, *settings);
  inputs << path;
  if (destination != QLatin1String("-"))
    removeLeftovers(QFileInfo(destination).absolutePath(), QStringLiteral("vardeck query"),
                    call.err);
  auto target = ex::openTarget(format, destination, true, {}, {inputs, parser.isSet(force)});
  if (!target) return usage(target.status().message());
  ex::TableShape shape;
  shape.name = QFileInfo((*answer)->definition().name).completeBaseName();
  shape.def = (*answer)->definition();
  // An answer that can be read on several threads is written as the export
  // command writes a table.
  const host::TableOpener readings = host::query::readingsOf(**answer);
  constexpr int kReadings = 4;
  ex::UnreadableValues unreadable;
  if (host::Status written =
          readings ? ex::exportRows(readings, shape, **target, {}, kReadings, &unreadable)
                   : ex::exportRows(**answer, shape, **target, {}, &unreadable);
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
