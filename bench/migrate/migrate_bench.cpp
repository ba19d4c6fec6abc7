// vardeck migrate against what a user would do by hand, on one PostgreSQL
// server: a 1,000,000-row table against psql's \copy of the same rows from
// a CSV file already on disk (into a table made beforehand); a folder of 100
// tables moved four at a time against one after another; and a second,
// unchanged run over those 100 tables. The server is one of the tests' own
// (tests/migrate/postgres_server.sh) unless VARDECK_TEST_POSTGRES names one.
//
//   bench_migrate [--rows N] [--tables N] [--runs N]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

#include "bench/common/paired_runs.h"

namespace {

QString g_conninfo;

// Runs `program` with `arguments`; its time in ms, or -1 when it failed.
double timed(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.setStandardOutputFile(QProcess::nullDevice());
  QElapsedTimer clock;
  clock.start();
  process.start(program, arguments);
  if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    std::fprintf(stderr, "%s failed\n", qPrintable(program));
    return -1;
  }
  return double(clock.nsecsElapsed()) / 1e6;
}

bool psql(const QString& sql) {
  return timed(QStringLiteral(PSQL_PROGRAM),
               {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-d"), g_conninfo,
                QStringLiteral("-c"), sql}) >= 0;
}

double migrate(const QString& folder, const QString& schema, const QStringList& more = {}) {
  return timed(QStringLiteral(VARDECK_PROGRAM),
               QStringList{QStringLiteral("migrate"), folder, QStringLiteral("--to"), g_conninfo,
                           QStringLiteral("--schema"), schema} +
                   more);
}

bool make(const QString& folder, int tables, int rows) {
  return QDir().mkpath(folder) && timed(QStringLiteral(PARADOX_MAKER),
                                        {QStringLiteral("tables"), folder, QString::number(tables),
                                         QString::number(rows)}) >= 0;
}

int argument(const QStringList& args, const QString& name, int fallback) {
  const qsizetype at = args.indexOf(name);
  return at >= 0 && at + 1 < args.size() ? args[at + 1].toInt() : fallback;
}

int run(const QStringList& args, const QTemporaryDir& dir) {
  const int rows = argument(args, QStringLiteral("--rows"), 1000000);
  const int tables = argument(args, QStringLiteral("--tables"), 100);
  const int runs = argument(args, QStringLiteral("--runs"), 3);

  // One big table, and its rows as CSV for the baseline.
  const QString big = dir.filePath(QStringLiteral("big"));
  const QString csv = dir.filePath(QStringLiteral("rows.csv"));
  if (!make(big, 1, rows) ||
      timed(QStringLiteral(VARDECK_PROGRAM),
            {QStringLiteral("export"), big + QStringLiteral("/T0001.DB"), QStringLiteral("--to"),
             QStringLiteral("csv"), QStringLiteral("-o"), csv}) < 0 ||
      migrate(big, QStringLiteral("shape")) < 0)
    return 1;
  std::printf("%d rows of 8 fields (%.0f MB as CSV), %d tables of %d rows\n", rows,
              double(QFile(csv).size()) / 1e6, tables, rows / 200);
  const PairedRuns one = runPairs(
      runs,
      [&] {
        if (!psql(QStringLiteral("DROP SCHEMA IF EXISTS big CASCADE"))) return -1.0;
        return migrate(big, QStringLiteral("big"));
      },
      [&] {
        if (!psql(QStringLiteral("DROP TABLE IF EXISTS plain; "
                                 "CREATE TABLE plain (LIKE shape.\"T0001\")")))
          return -1.0;
        return timed(
            QStringLiteral(PSQL_PROGRAM),
            {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-d"), g_conninfo,
             QStringLiteral("-c"), QStringLiteral("\\copy plain FROM '%1' CSV HEADER").arg(csv)});
      });
  printPairs("1 table, checked, keyed", "vardeck migrate", "psql \\copy of the CSV", one, 1.3);

  const QString many = dir.filePath(QStringLiteral("many"));
  if (!make(many, tables, rows / 200)) return 1;
  const PairedRuns parallel = runPairs(
      runs,
      [&] {
        if (!psql(QStringLiteral("DROP SCHEMA IF EXISTS many CASCADE"))) return -1.0;
        return migrate(many, QStringLiteral("many"),
                       {QStringLiteral("--jobs"), QStringLiteral("4")});
      },
      [&] {
        if (!psql(QStringLiteral("DROP SCHEMA IF EXISTS many CASCADE"))) return -1.0;
        return migrate(many, QStringLiteral("many"),
                       {QStringLiteral("--jobs"), QStringLiteral("1")});
      });
  printPairs("100 tables", "4 at a time", "one after another", parallel, 1.0);

  std::vector<double> again;
  for (int i = 0; i < runs; ++i) {
    again.push_back(migrate(many, QStringLiteral("many")));
    if (again.back() < 0) return 1;
  }
  std::printf("%-28s %-24s median %8.1f ms (%.1f to %.1f), goal within 1000 ms\n",
              "100 tables again", "unchanged, skipped", medianOf(again),
              *std::min_element(again.begin(), again.end()),
              *std::max_element(again.begin(), again.end()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // The server's notices of what a DROP ... CASCADE took stay off the figures.
  qputenv("PGOPTIONS", "-c client_min_messages=warning");
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  const QString state = dir.filePath(QStringLiteral("server"));
  const QString script = QStringLiteral(POSTGRES_SERVER_SCRIPT);
  if (timed(script, {QStringLiteral("start"), state}) < 0) return 1;
  QFile conninfo(state + QStringLiteral("/conninfo"));
  if (!conninfo.open(QIODevice::ReadOnly)) return 1;
  g_conninfo = QString::fromUtf8(conninfo.readAll()).trimmed();
  const int status = run(app.arguments(), dir);
  (void)timed(script, {QStringLiteral("stop"), state});  // its directory goes either way
  return status;
}
