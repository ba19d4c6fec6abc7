// SQL over Paradox tables through the SQLite extension, against the plain
// ways to the same answers:
//  - a full scan (every value of every row) against the engine's export of
//    the same rows to CSV (one reading; goal 1.3x) and against a C reader
//    that preads the blocks and decodes the same fields (goal 1.5x), with the
//    scan's peak memory at each size;
//  - key lookups against the engine's own jump to the row by its number
//    (goal 2x), at each size, so it shows whether the lookup grows with it,
//    with their peak memory;
//  - a lookup of one row through a secondary index against the same rows
//    through the key (goal 2x), at --rows;
//  - a join of two tables on their key against the same join over the
//    tables exported to SQLite (goal 2x);
//  - the scan and the join over virtual tables of constants, SQLite's own
//    cost of a virtual table, which no module goes below.
//
//   bench_sqlite_extension [--rows N (1000000)] [--big N (0: none)] [--pairs N (5)]
//                          [--only scan|lookup|secondary|join (all)]
// --big adds a lookup (no scan) in a table of N rows, 10000000 for the goal's
// size.
#include <fcntl.h>
#include <iconv.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "bench/builder/peak_memory.h"
#include "bench/common/paired_runs.h"
#include "host/export/export_rows.h"
#include "paradox/paradox_format.h"
#include "paradox/paradox_table.h"
#include "paradox/paradox_writer.h"

extern "C" int sqlite3_vardecksqlite_init(sqlite3* db, char** error,
                                          const sqlite3_api_routines* api);

namespace {

using host::FieldType;
namespace px = host::paradox;
namespace ex = host::exporting;

host::TableDef tableDef(const char* name) {
  return {name,
          {{"Id", FieldType::Long, 0},
           {"Name", FieldType::Alpha, 24},
           {"City", FieldType::Alpha, 16},
           {"Balance", FieldType::Money, 0},
           {"Since", FieldType::Date, 0}},
          1};
}

// Writes `rows` customers; `blocks`, when given, gets the data block of
// each row, for an index that names them.
bool write(const QString& path, const char* name, qint64 rows, std::vector<int>* blocks = nullptr) {
  // Past 4M rows of this size the smallest blocks that fit run out of block
  // numbers; 32 KB blocks keep 10M rows within the 32,767 data blocks a
  // primary index entry can name.
  px::WriteOptions options;
  if (rows > 4'000'000) options.blockKb = 32;
  auto writer = px::TableWriter::create(path, tableDef(name), options);
  if (!writer) return false;
  const QDate start(1990, 1, 1);
  for (qint64 r = 0; r < rows; ++r) {
    const QVariantList row{int(r + 1), QStringLiteral("Customer %1").arg(r),
                           QStringLiteral("City %1").arg(r % 977), double(r % 100000) / 4,
                           start.addDays(r % 9000)};
    if (!(*writer)->append(row)) return false;
    if (blocks) blocks->push_back((*writer)->blockOfLastRow());
  }
  return bool((*writer)->finish());
}

QByteArray readBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString customerName(qint64 id) { return QStringLiteral("Customer %1").arg(id - 1); }

// A secondary index on Name beside the table at `path` (its base name
// `base`), laid out as Paradox lays one out: records of the name, the key
// and the row's data block in the order of those bytes (the names, unique,
// sort as their bytes), and their tree. Kept up to date by every post, as
// the extension searches only such an index.
bool writeNameIndex(const QString& dir, const QString& base, const std::vector<int>& blocks) {
  const host::TableDef def{base + QStringLiteral(".X02"),
                           {{"Name", FieldType::Alpha, 24},
                            {"Id", FieldType::Long, 0},
                            {"Blk Num", FieldType::Short, 0}},
                           2};
  const QString empty = dir + QStringLiteral("/EMPTY.DB");
  if (!px::writeTable(empty, def, {})) return false;
  px::WriteOptions options;
  options.headerTemplate = readBytes(empty);
  options.indexHeaderTemplate = readBytes(dir + QStringLiteral("/EMPTY.PX"));
  options.headerTemplate[0x04] = char(px::kIncrementingSecondaryData);
  options.indexHeaderTemplate[0x04] = char(px::kSecondaryIndex);
  options.indexPath = dir + QLatin1Char('/') + base + QStringLiteral(".Y02");
  options.fieldNumbers = {2, 1, 3};
  std::vector<std::pair<QByteArray, qint64>> names;
  names.reserve(blocks.size());
  for (qint64 id = 1; id <= qint64(blocks.size()); ++id)
    names.emplace_back(customerName(id).toLatin1(), id);
  std::sort(names.begin(), names.end());
  auto writer =
      px::TableWriter::create(dir + QLatin1Char('/') + base + QStringLiteral(".X02"), def, options);
  if (!writer) return false;
  for (const auto& [name, id] : names) {
    if (!(*writer)->append({QString::fromLatin1(name), int(id), blocks[size_t(id - 1)]}))
      return false;
  }
  return bool((*writer)->finish());
}

// A user's tables were written well before they are read; the extension
// opens a table written in the last two seconds afresh for each statement,
// as the file system's clock could not tell a second write in that time.
void letSettle() { std::this_thread::sleep_for(std::chrono::milliseconds(2500)); }

double seconds(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e9; }

sqlite3* withExtension() {
  sqlite3_auto_extension(reinterpret_cast<void (*)()>(sqlite3_vardecksqlite_init));
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(sqlite3_vardecksqlite_init));
  return db;
}

bool exec(sqlite3* db, const QString& sql) {
  char* error = nullptr;
  const bool ok = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) == SQLITE_OK;
  if (!ok) std::fprintf(stderr, "%s: %s\n", qPrintable(sql), error);
  sqlite3_free(error);
  return ok;
}

void attach(sqlite3* db, const char* name, const QString& path) {
  exec(
      db,
      QStringLiteral("CREATE VIRTUAL TABLE %1 USING paradox('%2')").arg(QLatin1String(name), path));
}

// Steps `sql` to its end, touching every value as a client reading it would.
double stepAll(sqlite3* db, const char* sql, qint64* values) {
  QElapsedTimer timer;
  timer.start();
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) return -1;
  qint64 n = 0;
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
      if (sqlite3_column_type(statement, i) == SQLITE_TEXT) (void)sqlite3_column_text(statement, i);
      ++n;
    }
  }
  sqlite3_finalize(statement);
  *values = n;
  return rc == SQLITE_DONE ? seconds(timer) : -1;
}

double exportCsv(const QString& path, const QString& out) {
  QElapsedTimer timer;
  timer.start();
  auto table = host::ForeignTable::open(path);
  if (!table) return -1;
  auto target = ex::openTarget(ex::Format::Csv, out, true);
  if (!target) return -1;
  if (!ex::exportRows(**table, ex::shapeOf(**table, path), **target) || !(*target)->commit())
    return -1;
  return seconds(timer);
}

// The C reader: the header's sizes, then each data block in file order by
// pread, its records' fields decoded (a Long, two Alpha fields turned from
// the table's code page into UTF-8 by iconv, a Money and a Date). Numbers are
// stored big-endian with the sign flipped.
int64_t bigEndian(const unsigned char* p, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | p[i];
  return int64_t(v);
}

double preadReader(const char* path, qint64* values) {
  QElapsedTimer timer;
  timer.start();
  const int fd = open(path, O_RDONLY);
  if (fd < 0) return -1;
  unsigned char head[0x60];
  if (pread(fd, head, sizeof head, 0) != ssize_t(sizeof head)) return -1;
  const int recordSize = head[0] | head[1] << 8;
  const int headerSize = head[2] | head[3] << 8;
  const int blockSize = head[5] * 1024;
  const int blocks = head[0x0C] | head[0x0D] << 8;
  std::vector<unsigned char> block(static_cast<size_t>(blockSize));
  iconv_t utf8 = iconv_open("UTF-8", "CP1252");
  if (utf8 == iconv_t(-1)) return -1;
  auto text = [&](const unsigned char* p, size_t size, char* out, size_t room) {
    char* in = const_cast<char*>(reinterpret_cast<const char*>(p));
    size_t left = strnlen(in, size);
    char* at = out;
    iconv(utf8, &in, &left, &at, &room);
    *at = '\0';
    return size_t(at - out);
  };
  char name[4 * 24 + 1];
  char city[4 * 16 + 1];
  qint64 n = 0;
  double balances = 0;
  for (int b = 0; b < blocks; ++b) {
    const off_t at = off_t(headerSize) + off_t(b) * blockSize;
    if (pread(fd, block.data(), size_t(blockSize), at) != ssize_t(blockSize)) break;
    const int used = int(int16_t(block[4] | block[5] << 8));
    if (used < 0) continue;
    const int records = used / recordSize + 1;
    for (int r = 0; r < records; ++r) {
      const unsigned char* p = block.data() + 6 + r * recordSize;
      const int64_t id = bigEndian(p, 4) ^ 0x80000000;
      const size_t textBytes =
          text(p + 4, 24, name, sizeof name - 1) + text(p + 28, 16, city, sizeof city - 1);
      uint64_t bits = uint64_t(bigEndian(p + 44, 8));
      bits = (bits & 0x8000000000000000ULL) ? bits ^ 0x8000000000000000ULL : ~bits;
      double money;
      std::memcpy(&money, &bits, sizeof money);
      const int64_t day = bigEndian(p + 52, 4) ^ 0x80000000;
      balances += money + double(id + day) + double(textBytes);
      n += 5;
    }
  }
  close(fd);
  iconv_close(utf8);
  *values = balances > 0 ? n : 0;
  return seconds(timer);
}

// SQLite's own cost of a virtual table, what no module can go below: a
// table of `rows` rows of the same five columns whose values cost nothing to
// make (text copied by SQLite as the extension's is), searchable by Id
// equality as a key is.
namespace constants {

struct Table {
  sqlite3_vtab base{};
  qint64 rows = 0;
};
struct Cursor {
  sqlite3_vtab_cursor base{};
  qint64 row = 0;
  qint64 end = 0;
};

int connect(sqlite3* db, void* aux, int /*argc*/, const char* const* /*argv*/, sqlite3_vtab** vtab,
            char** /*error*/) {
  sqlite3_declare_vtab(
      db, "CREATE TABLE x(Id INTEGER, Name TEXT, City TEXT, Balance REAL, Since TEXT)");
  auto* table = new Table;
  table->rows = *static_cast<const qint64*>(aux);
  *vtab = &table->base;
  return SQLITE_OK;
}
int disconnect(sqlite3_vtab* vtab) {
  delete reinterpret_cast<Table*>(vtab);
  return SQLITE_OK;
}
int bestIndex(sqlite3_vtab* vtab, sqlite3_index_info* info) {
  const double rows = double(reinterpret_cast<Table*>(vtab)->rows);
  info->estimatedCost = rows;
  info->estimatedRows = sqlite3_int64(rows);
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto& c = info->aConstraint[i];
    if (c.usable && c.iColumn == 0 && c.op == SQLITE_INDEX_CONSTRAINT_EQ) {
      info->aConstraintUsage[i].argvIndex = 1;
      info->aConstraintUsage[i].omit = 1;
      info->idxNum = 1;
      info->estimatedCost = std::log2(rows) + 1;
      info->estimatedRows = 1;
      info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
      break;
    }
  }
  return SQLITE_OK;
}
int openCursor(sqlite3_vtab* /*vtab*/, sqlite3_vtab_cursor** cursor) {
  *cursor = &(new Cursor)->base;
  return SQLITE_OK;
}
int closeCursor(sqlite3_vtab_cursor* cursor) {
  delete reinterpret_cast<Cursor*>(cursor);
  return SQLITE_OK;
}
int filter(sqlite3_vtab_cursor* base, int plan, const char* /*idxStr*/, int /*argc*/,
           sqlite3_value** argv) {
  auto& cursor = *reinterpret_cast<Cursor*>(base);
  const qint64 rows = reinterpret_cast<Table*>(base->pVtab)->rows;
  cursor.row = 0;
  cursor.end = rows;
  if (plan == 1) {
    const qint64 id = sqlite3_value_int64(argv[0]);
    cursor.row = id >= 1 && id <= rows ? id - 1 : rows;
    cursor.end = cursor.row < rows ? cursor.row + 1 : rows;
  }
  return SQLITE_OK;
}
int next(sqlite3_vtab_cursor* base) {
  ++reinterpret_cast<Cursor*>(base)->row;
  return SQLITE_OK;
}
int eof(sqlite3_vtab_cursor* base) {
  const auto& cursor = *reinterpret_cast<Cursor*>(base);
  return cursor.row >= cursor.end ? 1 : 0;
}
int column(sqlite3_vtab_cursor* base, sqlite3_context* context, int n) {
  const qint64 row = reinterpret_cast<Cursor*>(base)->row;
  switch (n) {
    case 0:
      sqlite3_result_int64(context, row + 1);
      break;
    case 1:
      sqlite3_result_text(context, "Customer 123456", -1, SQLITE_TRANSIENT);
      break;
    case 2:
      sqlite3_result_text(context, "City 123", -1, SQLITE_TRANSIENT);
      break;
    case 3:
      sqlite3_result_double(context, double(row) / 4);
      break;
    default:
      sqlite3_result_text(context, "2001-02-03", -1, SQLITE_TRANSIENT);
  }
  return SQLITE_OK;
}
int rowid(sqlite3_vtab_cursor* base, sqlite3_int64* id) {
  *id = reinterpret_cast<Cursor*>(base)->row + 1;
  return SQLITE_OK;
}

const sqlite3_module kModule = {1,          connect,     connect, bestIndex, disconnect, disconnect,
                                openCursor, closeCursor, filter,  next,      eof,        column,
                                rowid,      nullptr,     nullptr, nullptr,   nullptr,    nullptr,
                                nullptr,    nullptr,     nullptr, nullptr,   nullptr,    nullptr};

// A connection with the table of constants `name`, of `rows` rows (which
// must outlive it).
void attach(sqlite3* db, const char* name, const qint64* rows) {
  sqlite3_create_module_v2(db, "constants", &kModule, const_cast<qint64*>(rows), nullptr);
  exec(db, QStringLiteral("CREATE VIRTUAL TABLE %1 USING constants").arg(QLatin1String(name)));
}

}  // namespace constants

void printFloor(const char* what, const PairedRuns& runs) {
  const auto spread = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return std::make_pair(v.front(), v.back());
  };
  const auto [least, most] = spread(runs.baseline);
  std::printf("    SQLite's own cost, %-22s median %10.3f ms   spread %.3f to %.3f\n", what,
              medianOf(runs.baseline), least, most);
  std::printf("    the extension over that floor            %.2f x\n", runs.ratio());
}

// Each row of `keys` found by its Id, or by its Name when `byName`.
double lookups(sqlite3* db, const std::vector<qint64>& keys, bool byName = false) {
  QElapsedTimer timer;
  timer.start();
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(
          db, byName ? "SELECT * FROM big WHERE Name = ?" : "SELECT * FROM big WHERE Id = ?", -1,
          &statement, nullptr) != SQLITE_OK)
    return -1;
  QByteArray name;
  for (const qint64 key : keys) {
    if (byName) {
      name = customerName(key).toUtf8();
      sqlite3_bind_text(statement, 1, name.constData(), int(name.size()), SQLITE_STATIC);
    } else {
      sqlite3_bind_int64(statement, 1, key);
    }
    if (sqlite3_step(statement) != SQLITE_ROW || sqlite3_column_int64(statement, 0) != key)
      return -1;
    sqlite3_reset(statement);
  }
  sqlite3_finalize(statement);
  return seconds(timer) * 1e6 / double(keys.size());
}

// The engine's own index jump: each row by its number, the table opened
// once as the statement above opens it once.
double jumps(const QString& path, const std::vector<qint64>& keys) {
  QElapsedTimer timer;
  timer.start();
  auto table = px::ParadoxTable::open(path);
  if (!table) return -1;
  for (const qint64 key : keys) {
    auto row = (*table)->row(key - 1);
    if (!row || row->first().toLongLong() != key) return -1;
  }
  return seconds(timer) * 1e6 / double(keys.size());
}

void scan(const QString& dir, const QString& path, qint64 rows, int pairs) {
  sqlite3* db = withExtension();
  attach(db, "t", path);
  qint64 ours = 0, theirs = 0;
  resetPeakResident();
  const long before = residentKiB();
  (void)stepAll(db, "SELECT * FROM t", &ours);
  const long peak = peakResidentKiB() - before;
  const PairedRuns csv = runPairs(
      pairs, [&] { return stepAll(db, "SELECT * FROM t", &ours) * 1e3; },
      [&] { return exportCsv(path, dir + QStringLiteral("/out.csv")) * 1e3; });
  const QByteArray file = QFile::encodeName(path);
  const PairedRuns c = runPairs(
      pairs, [&] { return stepAll(db, "SELECT * FROM t", &ours) * 1e3; },
      [&] { return preadReader(file.constData(), &theirs) * 1e3; });
  const qint64 constantRows = rows;
  constants::attach(db, "floor", &constantRows);
  qint64 floorValues = 0;
  const PairedRuns floor = runPairs(
      pairs, [&] { return stepAll(db, "SELECT * FROM t", &ours) * 1e3; },
      [&] { return stepAll(db, "SELECT * FROM floor", &floorValues) * 1e3; });
  if (ours != theirs)
    std::fprintf(stderr, "the scan saw %lld values, the C reader %lld\n",
                 static_cast<long long>(ours), static_cast<long long>(theirs));
  std::printf("%lld rows, %lld bytes; the scan's memory grew by %ld KiB at its peak\n",
              static_cast<long long>(rows), static_cast<long long>(QFile(path).size()), peak);
  printPairs("full scan", "SELECT * through the extension", "the engine's export to CSV", csv, 1.3);
  printPairs("full scan", "SELECT * through the extension", "a C pread reader", c, 1.5);
  printFloor("a table of constants", floor);
  std::printf("    that floor against the C pread reader    %.2f x\n",
              medianOf(floor.baseline) / medianOf(c.baseline));
  sqlite3_close(db);
}

void lookup(const QString& path, qint64 rows, int pairs) {
  sqlite3* db = withExtension();
  attach(db, "big", path);
  std::mt19937_64 random(7);
  std::vector<qint64> keys(2000);
  for (qint64& key : keys) key = qint64(random() % quint64(rows)) + 1;
  resetPeakResident();
  const long before = residentKiB();
  const PairedRuns runs = runPairs(
      pairs, [&] { return lookups(db, keys); }, [&] { return jumps(path, keys); });
  const long peak = peakResidentKiB() - before;
  std::printf("%lld rows, %zu random keys; memory grew by %ld KiB at its peak\n",
              static_cast<long long>(rows), keys.size(), peak);
  printPairs("key lookup", "WHERE Id = ? through the extension", "the engine's jump to the row",
             runs, 2.0, "us");
  sqlite3_close(db);
}

// A row found through a secondary index against the same row found by
// its key, both through the extension.
void secondaryLookup(const QString& path, qint64 rows, int pairs) {
  sqlite3* db = withExtension();
  attach(db, "big", path);
  sqlite3_stmt* plan = nullptr;
  QByteArray how;
  if (sqlite3_prepare_v2(db, "EXPLAIN QUERY PLAN SELECT * FROM big WHERE Name = ?", -1, &plan,
                         nullptr) == SQLITE_OK &&
      sqlite3_step(plan) == SQLITE_ROW)
    how = reinterpret_cast<const char*>(sqlite3_column_text(plan, 3));
  sqlite3_finalize(plan);
  if (!how.contains("secondary index"))
    std::fprintf(stderr, "Name = ? is not searched through its index: %s\n", how.constData());
  std::mt19937_64 random(11);
  std::vector<qint64> keys(2000);
  for (qint64& key : keys) key = qint64(random() % quint64(rows)) + 1;
  resetPeakResident();
  const long before = residentKiB();
  const PairedRuns runs = runPairs(
      pairs, [&] { return lookups(db, keys, true); }, [&] { return lookups(db, keys); });
  const long peak = peakResidentKiB() - before;
  std::printf("%lld rows, %zu random names; memory grew by %ld KiB at its peak\n",
              static_cast<long long>(rows), keys.size(), peak);
  printPairs("secondary index lookup", "WHERE Name = ? through the extension",
             "WHERE Id = ? through the extension", runs, 2.0, "us");
  sqlite3_close(db);
}

void join(const QString& dir, const QString& a, const QString& b, qint64 rows, int pairs) {
  sqlite3* db = withExtension();
  attach(db, "a", a);
  attach(db, "b", b);
  const QString exported = dir + QStringLiteral("/both.sqlite");
  {
    auto target = ex::openTarget(ex::Format::Sqlite, exported, false);
    for (const QString& path : {a, b}) {
      auto table = host::ForeignTable::open(path);
      if (!target || !table || !ex::exportRows(**table, ex::shapeOf(**table, path), **target)) {
        std::fprintf(stderr, "cannot export %s\n", qPrintable(path));
        return;
      }
    }
    if (!(*target)->commit()) return;
  }
  sqlite3* plain = nullptr;
  sqlite3_open(QFile::encodeName(exported).constData(), &plain);
  const char* sql = "SELECT a.Id, b.Name, b.Balance FROM a JOIN b ON b.Id = a.Id";
  const char* plainSql = "SELECT a.Id, b.Name, b.Balance FROM A a JOIN B b ON b.Id = a.Id";
  qint64 ours = 0, theirs = 0;
  const PairedRuns runs = runPairs(
      pairs, [&] { return stepAll(db, sql, &ours) * 1e3; },
      [&] { return stepAll(plain, plainSql, &theirs) * 1e3; });
  const qint64 constantRows = rows;
  constants::attach(db, "ca", &constantRows);
  constants::attach(db, "cb", &constantRows);
  qint64 floorValues = 0;
  const PairedRuns floor = runPairs(
      pairs, [&] { return stepAll(db, sql, &ours) * 1e3; },
      [&] {
        return stepAll(db, "SELECT ca.Id, cb.Name, cb.Balance FROM ca JOIN cb ON cb.Id = ca.Id",
                       &floorValues) *
               1e3;
      });
  if (ours != theirs)
    std::fprintf(stderr, "the joins gave %lld and %lld values\n", static_cast<long long>(ours),
                 static_cast<long long>(theirs));
  std::printf("two tables of %lld rows joined on their key\n", static_cast<long long>(rows));
  printPairs("join", "through the extension", "sqlite3 over the exported tables", runs, 2.0);
  printFloor("two tables of constants", floor);
  sqlite3_close(plain);
  sqlite3_close(db);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  qint64 rows = 1000000;
  qint64 big = 0;
  int pairs = 5;
  QByteArray only;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--rows") == 0) rows = std::atoll(argv[i + 1]);
    if (std::strcmp(argv[i], "--big") == 0) big = std::atoll(argv[i + 1]);
    if (std::strcmp(argv[i], "--pairs") == 0) pairs = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--only") == 0) only = argv[i + 1];
  }
  auto runs = [&](const char* part) { return only.isEmpty() || only == part; };
  QTemporaryDir dir;
  std::vector<qint64> sizes{rows / 10, rows};
  if (big > rows) sizes.push_back(big);
  for (const qint64 size : sizes) {
    if (!runs("scan") && !runs("lookup")) break;
    const QString path = dir.filePath(QStringLiteral("T%1.DB").arg(size));
    if (!write(path, "T.DB", size)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      return 1;
    }
    letSettle();
    if (size <= rows && runs("scan")) scan(dir.path(), path, size, pairs);
    if (runs("lookup")) lookup(path, size, pairs);
    QFile::remove(path);
  }
  if (runs("secondary")) {
    const QString path = dir.filePath(QStringLiteral("NAMED.DB"));
    std::vector<int> blocks;
    if (!write(path, "NAMED.DB", rows, &blocks) ||
        !writeNameIndex(dir.path(), QStringLiteral("NAMED"), blocks)) {
      std::fprintf(stderr, "cannot write %s and its index\n", qPrintable(path));
      return 1;
    }
    letSettle();
    secondaryLookup(path, rows, pairs);
  }
  if (!runs("join")) return 0;
  const QString a = dir.filePath(QStringLiteral("A.DB"));
  const QString b = dir.filePath(QStringLiteral("B.DB"));
  if (!write(a, "A.DB", rows) || !write(b, "B.DB", rows)) return 1;
  letSettle();
  join(dir.path(), a, b, rows, pairs);
  return 0;
}
