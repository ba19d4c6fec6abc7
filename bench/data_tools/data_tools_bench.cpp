// The table window's data tools and the export command over a Paradox table
// of 1,000,000 rows, each beside the plain way to do the same in one run:
//
//   export to SQLite   against reading every row and inserting the same
//                      values into the same schema in one transaction;
//   export to CSV      against a plain C program that reads the blocks with
//                      pread and writes the same CSV (plain_scan);
//   sort by text       against GNU sort on the same keys (folding case);
//   find and filter    against the same C program comparing one field;
//   a saved query      selecting one city's rows (.QBE), against the same scan.
//
// --runs pairs (3) of each figure and its baseline, the ratio and its goal, and the
// peak memory of the process. The table is written in a child process, so
// its making counts toward no figure.
//
//   bench_data_tools [--rows N] [--runs N] [--keep DIR] [--only sqlite|csv|sort|find|query]
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "bench/builder/peak_memory.h"
#include "bench/common/paired_runs.h"
#include "bench/common/rows_table.h"
#include "host/export/export_rows.h"
#include "host/query/filter_rows.h"
#include "host/query/qbe_run.h"
#include "host/tables/view/view_rows.h"
#include "host/windows/table_find.h"
#include "paradox/paradox_writer.h"

namespace {

namespace ex = host::exporting;

host::TableDef benchTable() { return rowsTable(QStringLiteral("MILLION.DB")); }

int writeTable(const QString& path, int rows) {
  // Past 4M rows of this size the smallest blocks that fit run out.
  host::paradox::WriteOptions options;
  if (rows > 4'000'000) options.blockKb = 32;
  auto writer = host::paradox::TableWriter::create(path, benchTable(), options);
  if (!writer) return 1;
  const QStringList cities = {"Bristol", "Leeds", "York", "Bath", "Exeter", "Derby", "Wells"};
  const QStringList names = {"smith", "Jones", "taylor", "Brown", "williams", "Wilson", "Evans"};
  for (int i = 0; i < rows; ++i) {
    // Names in no particular order, so the sort has work to do.
    const quint32 scrambled = quint32(i) * 2654435761u;
    const QVariantList row{
        i + 1,
        QStringLiteral("%1 %2").arg(names[scrambled % 7]).arg(scrambled % 999983),
        cities[i % cities.size()],
        QDate(1990, 1, 1).addDays(i % 12000),
        (i % 100000) / 100.0,
        i % 3 != 0};
    if (!(*writer)->append(row)) return 1;
  }
  return (*writer)->finish() ? 0 : 1;
}

bool makeTableApart(const QString& path, int rows) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) std::_Exit(writeTable(path, rows));
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// Seconds `step` took; negative when it failed, which ends the runs.
double seconds(const std::function<bool()>& step) {
  QElapsedTimer timer;
  timer.start();
  if (!step()) {
    std::fprintf(stderr, "a step failed\n");
    return -1;
  }
  return timer.nsecsElapsed() / 1e9;
}

std::unique_ptr<host::ForeignTable> openTable(const QString& path) {
  auto table = host::ForeignTable::open(path);
  if (!table) {
    std::fprintf(stderr, "%s\n", qPrintable(table.status().message()));
    std::exit(1);
  }
  return std::move(table).value();
}

bool exportTo(const QString& path, ex::Format format, const QString& out) {
  auto table = openTable(path);
  auto target = ex::openTarget(format, out, true);
  if (!target) return false;
  return ex::exportRows([&] { return host::ForeignTable::open(path); }, ex::shapeOf(*table, path),
                        **target, {}, 4) &&
         (*target)->commit();
}

// The plain way: every row read, its values inserted as they come.
bool readAndInsert(const QString& path, const QString& out) {
  auto table = openTable(path);
  QFile::remove(out);
  sqlite3* db = nullptr;
  if (sqlite3_open(QFile::encodeName(out).constData(), &db) != SQLITE_OK) return false;
  sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr,
               nullptr);
  sqlite3_exec(db,
               "CREATE TABLE t (Id INTEGER, Name TEXT, City TEXT, Since TEXT, Balance REAL, "
               "Active INTEGER, PRIMARY KEY (Id))",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?,?,?,?,?,?)", -1, &insert, nullptr);
  bool ok = true;
  for (qint64 i = 0; ok && i < table->rowCount(); ++i) {
    auto row = table->row(i);
    if (!row) return false;
    const QByteArray name = (*row)[1].toString().toUtf8();
    const QByteArray city = (*row)[2].toString().toUtf8();
    const QByteArray since = (*row)[3].toDate().toString(Qt::ISODate).toUtf8();
    sqlite3_bind_int64(insert, 1, (*row)[0].toLongLong());
    sqlite3_bind_text(insert, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, city.constData(), int(city.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 4, since.constData(), int(since.size()), SQLITE_TRANSIENT);
    sqlite3_bind_double(insert, 5, (*row)[4].toDouble());
    sqlite3_bind_int64(insert, 6, (*row)[5].toBool());
    ok = sqlite3_step(insert) == SQLITE_DONE;
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

// The plain C program (bench/command_line/plain_scan.c): the blocks read
// with pread and the fields decoded as a C programmer would, its output
// written to `out`.
bool plainScan(const QStringList& arguments, const QString& out) {
  QProcess plain;
  plain.setStandardOutputFile(out);
  plain.start(QCoreApplication::applicationDirPath() + QStringLiteral("/plain_scan"), arguments);
  return plain.waitForFinished(-1) && plain.exitStatus() == QProcess::NormalExit &&
         plain.exitCode() == 0;
}

// What find, filter and the query are held against: every row's one Alpha
// field compared, the Id of each match written.
bool scan(const QString& path, const QString& wanted, int field) {
  return plainScan(
      {QStringLiteral("select"), path, QString::number(field + 1), wanted, QStringLiteral("1")},
      QProcess::nullDevice());
}

}  // namespace

int main(int argc, char** argv) {
  int rows = 1'000'000;
  int runs = 3;
  QString keep;
  QString only;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--rows")) rows = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--runs")) runs = std::max(1, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--keep")) keep = QString::fromLocal8Bit(argv[i + 1]);
    if (!std::strcmp(argv[i], "--only")) only = QString::fromLocal8Bit(argv[i + 1]);
  }
  auto wanted = [&](const char* figure) { return only.isEmpty() || only == QLatin1String(figure); };
  QCoreApplication app(argc, argv);
  QTemporaryDir scratch;
  const QString dir = keep.isEmpty() ? scratch.path() : keep;
  QDir().mkpath(dir);
  const QString path = QDir(dir).filePath(QStringLiteral("MILLION.DB"));
  if (!QFile::exists(path) && !makeTableApart(path, rows)) {
    std::fprintf(stderr, "The table could not be written\n");
    return 1;
  }
  rows = int(openTable(path)->rowCount());
  std::printf("table: %d rows, %.1f MB; %d pairs of runs\n", rows,
              QFileInfo(path).size() / 1048576.0, runs);
  const QString out = QDir(dir).filePath(QStringLiteral("out"));
  resetPeakResident();
  const long before = residentKiB();

  // One figure: `runs` pairs of ours against the baseline, in seconds.
  auto pairs = [&](const char* what, const char* oursName, const char* baseName, double goal,
                   const std::function<bool()>& ours, const std::function<bool()>& baseline) {
    printPairs(what, oursName, baseName,
               runPairs(
                   runs, [&] { return seconds(ours); }, [&] { return seconds(baseline); }),
               goal, "s");
  };
  if (wanted("sqlite")) {
    pairs(
        "export to SQLite", "vardeck export", "read + bulk insert", 1.5,
        [&] { return exportTo(path, ex::Format::Sqlite, out + ".sqlite"); },
        [&] { return readAndInsert(path, out + "-plain.sqlite"); });
  }
  if (wanted("csv")) {
    if (!exportTo(path, ex::Format::Csv, out + ".csv")) return 1;
    std::printf("CSV: %.1f MB\n", QFileInfo(out + ".csv").size() / 1048576.0);
    pairs(
        "export to CSV", "vardeck export", "plain C pread reader writing CSV", 1.5,
        [&] { return exportTo(path, ex::Format::Csv, out + ".csv"); },
        [&] {
          return plainScan({QStringLiteral("export"), path}, out + "-plain.csv");
        });
  }
  if (wanted("sort")) {
    // GNU sort gets the same keys, one a line, folding case as our sort does.
    const QString keys = out + "-names.txt";
    {
      auto table = openTable(path);
      QFile file(keys);
      if (!file.open(QIODevice::WriteOnly)) return 1;
      QByteArray chunk;
      for (qint64 i = 0; i < table->rowCount(); ++i) {
        chunk += (*table->row(i))[1].toString().toUtf8() + '\n';
        if (chunk.size() > (1 << 20)) file.write(std::exchange(chunk, {}));
      }
      file.write(chunk);
    }
    QProcessEnvironment cLocale = QProcessEnvironment::systemEnvironment();
    cLocale.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    pairs(
        "sort by Name", "read + sortRows, 4 readings", "GNU sort -f of the keys", 2.0,
        [&] {
          auto sorted = host::sortRows([&] { return host::ForeignTable::open(path); }, nullptr,
                                       {{1, false}}, {}, 4);
          return bool(sorted) && (*sorted)->size() == rows;
        },
        [&] {
          QProcess gnuSort;
          gnuSort.setProcessEnvironment(cLocale);
          gnuSort.start(QStringLiteral("sort"),
                        {QStringLiteral("-f"), QStringLiteral("-o"), out + "-sorted.txt", keys});
          return gnuSort.waitForFinished(-1) && gnuSort.exitCode() == 0;
        });
  }
  if (wanted("find")) {
    host::FindRequest request;
    request.text = QStringLiteral("nobody here");
    request.field = 1;
    request.match = host::FindRequest::Match::Exact;
    const auto york = host::query::Condition::parse(QStringLiteral("York"), benchTable().fields[2]);
    pairs(
        "find (no match)", "findCell", "plain C pread scan", 2.0,
        [&] {
          auto table = openTable(path);
          auto found = host::findCell(*table, request, 0, true);
          return bool(found) && found->row < 0;
        },
        [&] { return scan(path, request.text, 1); });
    pairs(
        "filter City=York", "filterRows", "plain C pread scan", 2.0,
        [&] {
          auto table = openTable(path);
          auto kept = host::filterRows(*table, {{2, *york}});
          return bool(kept) && (*kept)->size() > 0;
        },
        [&] { return scan(path, QStringLiteral("York"), 2); });
  }
  if (wanted("query")) {
    const QString qbe = QDir(dir).filePath(QStringLiteral("york.qbe"));
    QFile file(qbe);
    if (!file.open(QIODevice::WriteOnly)) return 1;
    file.write(
        "Query\r\nANSWER: :PRIV:ANSWER.DB\r\n\r\nMILLION.DB | Id | City |\r\n"
        "           | CheckPlus | York |\r\n\r\nEndQuery\r\n");
    file.close();
    pairs(
        "saved query City=York", "vardeck query", "plain C pread scan", 2.0,
        [&] {
          auto answer = host::query::runQbeFile(qbe);
          return bool(answer) && (*answer)->rowCount() > 0;
        },
        [&] { return scan(path, QStringLiteral("York"), 2); });
  }
  if (wanted("qbe-sql")) {
    // The same questions to SQLite over the table exported to it.
    const QString exported = out + "-for-sql.sqlite";
    QFile::remove(exported);
    if (!exportTo(path, ex::Format::Sqlite, exported)) return 1;
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(exported).constData(), &db) != SQLITE_OK) return 1;
    auto rowsOf = [&](const char* sql) {
      sqlite3_stmt* statement = nullptr;
      if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) return qint64(-1);
      qint64 count = 0;
      while (sqlite3_step(statement) == SQLITE_ROW) ++count;
      sqlite3_finalize(statement);
      return count;
    };
    auto saved = [&](const char* name, const char* text) {
      const QString qbe = QDir(dir).filePath(QString::fromLatin1(name));
      QFile file(qbe);
      if (file.open(QIODevice::WriteOnly)) file.write(text);
      return qbe;
    };
    const QString grouped = saved("grouped.qbe",
                                  "Query\r\n\r\nMILLION.DB | City | Balance |\r\n"
                                  "           | Check | calc sum |\r\n\r\nEndQuery\r\n");
    pairs(
        "saved query: sum grouped by City", "vardeck query", "sqlite3 GROUP BY", 2.0,
        [&] {
          auto answer = host::query::runQbeFile(grouped);
          return bool(answer) && (*answer)->rowCount() == 7;
        },
        [&] {
          return rowsOf("SELECT City, sum(Balance) FROM MILLION GROUP BY City ORDER BY City") == 7;
        });
    const QString joined =
        saved("joined.qbe",
              "Query\r\n\r\nMILLION.DB | Id | City |\r\n           | _i | York |\r\n\r\n"
              "MILLION.DB | Id | Name |\r\n           | _i | CheckPlus |\r\n\r\nEndQuery\r\n");
    const qint64 york = rowsOf("SELECT Id FROM MILLION WHERE City = 'York'");
    pairs(
        "saved query: a join by an example element", "vardeck query", "sqlite3 JOIN", 2.0,
        [&] {
          auto answer = host::query::runQbeFile(joined);
          return bool(answer) && (*answer)->rowCount() == york;
        },
        [&] {
          return rowsOf("SELECT b.Name FROM MILLION a JOIN MILLION b ON a.Id = b.Id "
                        "WHERE a.City = 'York'") == york;
        });
    sqlite3_close(db);
  }
  std::printf("peak memory above the start: %.1f MB (resident at start %.1f MB)\n",
              (peakResidentKiB() - before) / 1024.0, before / 1024.0);
  return 0;
}
