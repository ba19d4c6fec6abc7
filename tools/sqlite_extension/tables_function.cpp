// paradox_tables('DIR'): one row per Paradox table in a folder, with what
// its header says, or why it cannot be read; what a user looks at before
// making virtual tables of them.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>

#include "paradox/paradox_table.h"
#include "tools/sqlite_extension/paradox_module.h"
#include "tools/sqlite_extension/sqlite_result.h"

SQLITE_EXTENSION_INIT3

namespace vardeck_sql {

namespace {

enum Column {
  kName,
  kPath,
  kRows,
  kFields,
  kKeyFields,
  kLevel,
  kCodePage,
  kEncrypted,
  kProblem,
  kDir
};

struct Listing {
  sqlite3_vtab_cursor base{};
  QStringList paths;
  qsizetype at = 0;
  // What the current table's header says; `problem` when it cannot be read.
  host::ForeignTableInfo info;
  host::TableDef def;
  QString problem;
};

Listing* listingOf(sqlite3_vtab_cursor* cursor) { return reinterpret_cast<Listing*>(cursor); }

// SQLite's own files are often named .db too; their header tells them apart.
bool isSqliteFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) && file.read(16) == QByteArray("SQLite format 3\0", 16);
}

void readCurrent(Listing& listing) {
  listing.info = {};
  listing.def = {};
  listing.problem.clear();
  if (listing.at >= listing.paths.size()) return;
  auto table = host::paradox::ParadoxTable::open(listing.paths[listing.at]);
  if (!table) {
    listing.problem = table.status().message();
    listing.info.encrypted = table.status().code() == host::Status::Code::Refused;
    return;
  }
  listing.info = (*table)->info();
  listing.def = (*table)->definition();
}

int connect(sqlite3* db, void* /*aux*/, int /*argc*/, const char* const* /*argv*/,
            sqlite3_vtab** vtab, char** /*error*/) {
  const int rc = sqlite3_declare_vtab(
      db,
      "CREATE TABLE x(name TEXT, path TEXT, rows INTEGER, fields INTEGER, key_fields INTEGER, "
      "level TEXT, code_page INTEGER, encrypted INTEGER, problem TEXT, dir HIDDEN)");
  if (rc != SQLITE_OK) return rc;
  sqlite3_vtab_config(db, SQLITE_VTAB_DIRECTONLY);
  *vtab = static_cast<sqlite3_vtab*>(sqlite3_malloc(sizeof(sqlite3_vtab)));
  if (*vtab == nullptr) return SQLITE_NOMEM;
  **vtab = sqlite3_vtab{};
  return SQLITE_OK;
}

int disconnect(sqlite3_vtab* vtab) {
  sqlite3_free(vtab);
  return SQLITE_OK;
}

int bestIndex(sqlite3_vtab* vtab, sqlite3_index_info* info) {
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto& c = info->aConstraint[i];
    if (c.iColumn != kDir || c.op != SQLITE_INDEX_CONSTRAINT_EQ) continue;
    if (!c.usable) return SQLITE_CONSTRAINT;
    info->aConstraintUsage[i].argvIndex = 1;
    info->aConstraintUsage[i].omit = 1;
    info->estimatedCost = 100;
    return SQLITE_OK;
  }
  sqlite3_free(vtab->zErrMsg);
  vtab->zErrMsg = sqlite3_mprintf("paradox_tables needs a folder: paradox_tables('DIR')");
  return SQLITE_ERROR;
}

int openCursor(sqlite3_vtab* /*vtab*/, sqlite3_vtab_cursor** cursor) {
  *cursor = &(new Listing)->base;
  return SQLITE_OK;
}

int closeCursor(sqlite3_vtab_cursor* cursor) {
  delete listingOf(cursor);
  return SQLITE_OK;
}

int filter(sqlite3_vtab_cursor* base, int /*plan*/, const char* /*idxStr*/, int argc,
           sqlite3_value** argv) {
  Listing& listing = *listingOf(base);
  listing.paths.clear();
  listing.at = 0;
  const QString folder = argc > 0 ? valueOf(argv[0]).toString() : QString();
  const QDir dir(folder);
  if (folder.isEmpty() || !dir.exists())
    return failWith(
        base->pVtab,
        host::Status::error(host::Status::Code::NotFound,
                            QStringLiteral("paradox_tables: no folder \"%1\"").arg(folder)));
  for (const QString& name :
       dir.entryList({QStringLiteral("*.db")}, QDir::Files, QDir::Name | QDir::IgnoreCase)) {
    const QString path = dir.filePath(name);
    if (!isSqliteFile(path)) listing.paths << path;
  }
  readCurrent(listing);
  return SQLITE_OK;
}

int next(sqlite3_vtab_cursor* base) {
  Listing& listing = *listingOf(base);
  ++listing.at;
  readCurrent(listing);
  return SQLITE_OK;
}

int eof(sqlite3_vtab_cursor* base) {
  const Listing& listing = *listingOf(base);
  return listing.at >= listing.paths.size() ? 1 : 0;
}

int column(sqlite3_vtab_cursor* base, sqlite3_context* context, int n) {
  const Listing& listing = *listingOf(base);
  const QString& path = listing.paths[listing.at];
  const bool read = listing.problem.isEmpty();
  QVariant value;
  switch (n) {
    case kName:
      value = QFileInfo(path).fileName();
      break;
    case kPath:
      value = QFileInfo(path).absoluteFilePath();
      break;
    case kRows:
      if (read) value = qint64(listing.info.rows);
      break;
    case kFields:
      if (read) value = qint64(listing.def.fields.size());
      break;
    case kKeyFields:
      if (read) value = qint64(listing.def.keyFields);
      break;
    case kLevel:
      if (read) value = listing.info.version;
      break;
    case kCodePage:
      if (read) value = qint64(listing.info.textCodePage);
      break;
    case kEncrypted:
      value = qint64(listing.info.encrypted ? 1 : 0);
      break;
    case kProblem:
      if (!read) value = listing.problem;
      break;
    default:
      break;
  }
  setResult(context, value);
  return SQLITE_OK;
}

int rowid(sqlite3_vtab_cursor* base, sqlite3_int64* id) {
  *id = listingOf(base)->at + 1;
  return SQLITE_OK;
}

const sqlite3_module kModule = {
    /* iVersion */ 0,
    /* xCreate */ nullptr,  // eponymous only: no CREATE VIRTUAL TABLE of it
    /* xConnect */ connect,
    /* xBestIndex */ bestIndex,
    /* xDisconnect */ disconnect,
    /* xDestroy */ disconnect,
    /* xOpen */ openCursor,
    /* xClose */ closeCursor,
    /* xFilter */ filter,
    /* xNext */ next,
    /* xEof */ eof,
    /* xColumn */ column,
    /* xRowid */ rowid,
    /* xUpdate */ nullptr,
    /* xBegin */ nullptr,
    /* xSync */ nullptr,
    /* xCommit */ nullptr,
    /* xRollback */ nullptr,
    /* xFindFunction */ nullptr,
    /* xRename */ nullptr,
    /* xSavepoint */ nullptr,
    /* xRelease */ nullptr,
    /* xRollbackTo */ nullptr,
    /* xShadowName */ nullptr,
};

}  // namespace

int registerTablesFunction(sqlite3* db) {
  return sqlite3_create_module_v2(db, "paradox_tables", &kModule, nullptr, nullptr);
}

}  // namespace vardeck_sql
