// The "paradox" virtual-table module. Each statement reads what the files
// hold when it starts: the table opened for one statement serves the next
// only while its files stay as they were (see FileStamps), and memory stays
// that of a few blocks whatever the table's size; rows come in the table's
// order, and a keyed table's key bounds (see xBestIndex) narrow them by
// halving over the rows.
#include "tools/sqlite_extension/paradox_module.h"

#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "host/export/exact_text.h"
#include "host/export/sqlite_value.h"
#include "paradox/key_index.h"
#include "paradox/paradox_table.h"
#include "paradox/record_cursor.h"
#include "tools/sqlite_extension/file_stamps.h"
#include "tools/sqlite_extension/key_range.h"
#include "tools/sqlite_extension/module_arguments.h"
#include "tools/sqlite_extension/posted_values.h"
#include "tools/sqlite_extension/secondary_index.h"
#include "tools/sqlite_extension/sqlite_result.h"
#include "tools/sqlite_extension/stored_column.h"
#include "tools/sqlite_extension/table_writes.h"

SQLITE_EXTENSION_INIT3

namespace vardeck_sql {

namespace {

using host::paradox::ParadoxTable;

// idxNum: the number of leading key fields given equal in its low byte,
// then whether the next key field has a lower or an upper bound, and
// whether each is inclusive. xFilter's arguments come in that order.
constexpr int kEqualMask = 0xFF;
constexpr int kLower = 0x100;
constexpr int kLowerInclusive = 0x200;
constexpr int kUpper = 0x400;
constexpr int kUpperInclusive = 0x800;
// A plan that searches a secondary index, whose number lies above
// kIndexShift; an equality on its first field then counts 1 in the low byte.
constexpr int kSecondary = 0x1000;
constexpr int kIndexShift = 16;

// A rowid is a row's place in the table when a scan read it, counted from
// 1, and above it how many changes the transaction had made by then (0
// outside one), so a change finds where the row is now.
constexpr int kGenerationShift = 40;
constexpr qint64 kPlaceMask = (qint64(1) << kGenerationShift) - 1;

// A table opened from its files, with its primary index when it has one.
struct OpenedTable {
  std::unique_ptr<ParadoxTable> table;
  std::unique_ptr<host::paradox::KeyIndex> index;
  // The records files of the searchable secondary indexes, opened as a
  // statement first searches each.
  std::vector<std::unique_ptr<ParadoxTable>> secondaries;
  std::vector<StoredColumn> columns;  // how each field's value reaches SQLite
  FileStamps stamps;                  // the files just before they were opened
  qsizetype generation = 0;           // the changes posted here by then
};

struct Table {
  sqlite3_vtab base{};
  // The table the last statement read, kept for the next.
  std::unique_ptr<OpenedTable> kept;
  TableArguments arguments;
  KeyShape key;
  QList<SecondaryIndex> secondaries;
  QStringList files;  // those whose stamps say whether `kept` still holds
  qint64 rows = 0;
  std::unique_ptr<TableWrites> writes;
  bool inTransaction = false;
  std::vector<bool> textColumns;  // the columns SQLite keeps as TEXT
};

struct Cursor {
  sqlite3_vtab_cursor base{};
  std::unique_ptr<OpenedTable> opened;
  ParadoxTable* table = nullptr;  // opened's
  // The block of the current row, whose values are decoded as SQLite asks
  // for them; it stays while a join's next key lands in it.
  std::optional<host::paradox::RecordCursor> records;
  std::optional<qint64> lastFirst;  // the first row the last search found
  QByteArray text;                  // a column's text, made anew for each value
  QByteArray key;                   // the key searched, made anew for each search
  // A walk along a secondary index's records [at, end), each leading to
  // its row by the table's key; no index while the rows come in table order.
  struct IndexWalk {
    int index = -1;
    std::optional<host::paradox::RecordCursor> records;
    qint64 at = 0;
    qint64 end = 0;
  } walk;
  qint64 row = 0;
  qint64 end = 0;
  qsizetype generation = 0;
};

Table* tableOf(sqlite3_vtab* vtab) { return reinterpret_cast<Table*>(vtab); }
Cursor* cursorOf(sqlite3_vtab_cursor* cursor) { return reinterpret_cast<Cursor*>(cursor); }

QString quotedName(const QString& name) {
  QString quoted = name;
  quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

host::Result<std::unique_ptr<ParadoxTable>> openTable(const TableArguments& arguments) {
  auto table = ParadoxTable::open(arguments.path, arguments.options);
  // The engine's own words ask a window's user for the password.
  if (!table && table.status().code() == host::Status::Code::Refused &&
      arguments.options.password.isEmpty())
    return host::Status::error(
        host::Status::Code::Refused,
        QStringLiteral("%1 is protected by a password: give it with password_file=F")
            .arg(arguments.path));
  return table;
}

int connect(sqlite3* db, void* /*aux*/, int argc, const char* const* argv, sqlite3_vtab** vtab,
            char** error) {
  auto arguments = parseTableArguments(argc - 3, argv + 3);
  if (!arguments) return failWith(error, arguments.status());
  auto opened = openTable(*arguments);
  if (!opened) return failWith(error, opened.status());
  ParadoxTable& paradox = **opened;
  QStringList columns;
  for (const host::FieldDef& field : paradox.definition().fields)
    columns << quotedName(field.name) + QLatin1Char(' ') +
                   host::exporting::sqliteColumnType(field.type);
  const QByteArray schema =
      QStringLiteral("CREATE TABLE x(%1)").arg(columns.join(QStringLiteral(", "))).toUtf8();
  if (const int rc = sqlite3_declare_vtab(db, schema.constData()); rc != SQLITE_OK) return rc;
  // A schema in a database file someone sent must not read or write the
  // user's tables from its triggers and views.
  sqlite3_vtab_config(db, SQLITE_VTAB_DIRECTONLY);
  auto table = std::make_unique<Table>();
  table->arguments = std::move(arguments).value();
  table->key = keyShapeOf(paradox, table->arguments.path);
  table->rows = paradox.rowCount();
  table->files = FileStamps::filesOf(table->arguments.path);
  table->secondaries =
      searchableSecondaries(table->arguments.path, paradox, table->key, table->arguments.options);
  for (const SecondaryIndex& index : table->secondaries) table->files << index.path;
  for (const host::FieldDef& field : paradox.definition().fields)
    table->textColumns.push_back(host::exporting::sqliteColumnType(field.type) ==
                                 QLatin1String("TEXT"));
  table->writes = std::make_unique<TableWrites>(table->arguments.path, table->arguments.options);
  *vtab = &table.release()->base;
  return SQLITE_OK;
}

int disconnect(sqlite3_vtab* vtab) {
  delete tableOf(vtab);
  return SQLITE_OK;
}

// Whether the rows of a keyed table, which come in key order, come in the
// order of `info`'s ORDER BY: its terms name key fields in turn, ascending,
// skipping only the first `equal`, which the plan holds equal. Alpha fields
// are left to SQLite, as an ORDER BY may sort them under another collation,
// which a virtual table is not told; so are timestamps, whose text past the
// year 9999 sorts otherwise than their bytes.
bool servesOrderBy(const KeyShape& key, const sqlite3_index_info* info, int equal) {
  if (key.def.keyFields == 0 || info->nOrderBy == 0) return false;
  int next = 0;
  for (int i = 0; i < info->nOrderBy; ++i) {
    const auto& term = info->aOrderBy[i];
    while (next < equal && term.iColumn != next) ++next;
    const host::FieldType type =
        next < key.def.fields.size() ? key.def.fields[next].type : host::FieldType::Alpha;
    if (term.desc || term.iColumn != next || next >= key.searchable ||
        type == host::FieldType::Alpha || type == host::FieldType::Timestamp)
      return false;
    ++next;
  }
  return true;
}

// Equality on leading key fields, then at most one range on the next, when
// the fields' bytes sort as SQLite sorts their values (see KeyShape); else
// equality or a range on the first field of a searchable secondary index.
int bestIndex(sqlite3_vtab* vtab, sqlite3_index_info* info) {
  const Table& table = *tableOf(vtab);
  const int searchable = table.key.searchable;
  auto usable = [&](int i, int field, unsigned char op) {
    const auto& c = info->aConstraint[i];
    if (!c.usable || c.iColumn != field || c.op != op) return false;
    // Text compared under another collation sorts otherwise than the bytes.
    const char* collation = sqlite3_vtab_collation(info, i);
    return table.key.def.fields[field].type != host::FieldType::Alpha || collation == nullptr ||
           sqlite3_stricmp(collation, "BINARY") == 0;
  };
  auto find = [&](int field, unsigned char op) {
    for (int i = 0; i < info->nConstraint; ++i) {
      if (usable(i, field, op)) return i;
    }
    return -1;
  };
  int argument = 0;
  int equal = 0;
  QStringList described;
  auto take = [&](int constraint, const char* op) {
    info->aConstraintUsage[constraint].argvIndex = ++argument;
    described << QStringLiteral("%1 %2 ?").arg(
        table.key.def.fields[info->aConstraint[constraint].iColumn].name, QLatin1String(op));
  };
  while (equal < searchable) {
    const int c = find(equal, SQLITE_INDEX_CONSTRAINT_EQ);
    if (c < 0) break;
    take(c, "=");
    ++equal;
  }
  int plan = equal;
  if (equal < searchable) {
    const int gt = find(equal, SQLITE_INDEX_CONSTRAINT_GT);
    const int ge = find(equal, SQLITE_INDEX_CONSTRAINT_GE);
    const int lt = find(equal, SQLITE_INDEX_CONSTRAINT_LT);
    const int le = find(equal, SQLITE_INDEX_CONSTRAINT_LE);
    if (ge >= 0 || gt >= 0) {
      plan |= kLower | (ge >= 0 ? kLowerInclusive : 0);
      take(ge >= 0 ? ge : gt, ge >= 0 ? ">=" : ">");
    }
    if (le >= 0 || lt >= 0) {
      plan |= kUpper | (le >= 0 ? kUpperInclusive : 0);
      take(le >= 0 ? le : lt, le >= 0 ? "<=" : "<");
    }
  }
  // An equality a secondary index serves narrows more than a range alone
  // on the key's first field.
  if (plan != 0 && equal == 0 &&
      std::any_of(table.secondaries.begin(), table.secondaries.end(),
                  [&](const SecondaryIndex& index) {
                    return find(index.field, SQLITE_INDEX_CONSTRAINT_EQ) >= 0;
                  })) {
    for (int i = 0; i < info->nConstraint; ++i) info->aConstraintUsage[i].argvIndex = 0;
    argument = 0;
    described.clear();
    plan = 0;
  }
  const double rows = double(qMax<qint64>(table.rows, 1));
  const double halvings = std::log2(rows) + 1;
  if (plan == 0) {
    for (int s = 0; s < table.secondaries.size() && plan == 0; ++s) {
      const SecondaryIndex& index = table.secondaries[s];
      if (const int eq = find(index.field, SQLITE_INDEX_CONSTRAINT_EQ); eq >= 0) {
        take(eq, "=");
        plan = kSecondary | 1;
      } else {
        const int gt = find(index.field, SQLITE_INDEX_CONSTRAINT_GT);
        const int ge = find(index.field, SQLITE_INDEX_CONSTRAINT_GE);
        const int lt = find(index.field, SQLITE_INDEX_CONSTRAINT_LT);
        const int le = find(index.field, SQLITE_INDEX_CONSTRAINT_LE);
        if (ge >= 0 || gt >= 0) {
          plan |= kSecondary | kLower | (ge >= 0 ? kLowerInclusive : 0);
          take(ge >= 0 ? ge : gt, ge >= 0 ? ">=" : ">");
        }
        if (le >= 0 || lt >= 0) {
          plan |= kSecondary | kUpper | (le >= 0 ? kUpperInclusive : 0);
          take(le >= 0 ? le : lt, le >= 0 ? "<=" : "<");
        }
      }
      if (plan == 0) continue;
      plan |= s << kIndexShift;
      // Each row found is then searched for in the table by its key.
      double found = (plan & kEqualMask)                  ? rows / 100
                     : (plan & kLower) && (plan & kUpper) ? rows / 8
                                                          : rows / 3;
      found = qMax(found, 1.0);
      info->estimatedCost = halvings + 4 * found;
      info->estimatedRows = sqlite3_int64(found);
      info->idxNum = plan;
      const QByteArray text =
          QStringLiteral("secondary index %1 (%2)")
              .arg(QFileInfo(index.path).fileName(), described.join(QStringLiteral(" AND ")))
              .toUtf8();
      info->idxStr = sqlite3_mprintf("%s", text.constData());
      info->needToFreeIdxStr = 1;
      return SQLITE_OK;
    }
    info->estimatedCost = rows;
    info->estimatedRows = sqlite3_int64(rows);
    info->orderByConsumed = servesOrderBy(table.key, info, 0);
    return SQLITE_OK;
  }
  double found = rows;
  if (equal == table.key.def.keyFields) {
    found = 1;
    info->idxFlags |= SQLITE_INDEX_SCAN_UNIQUE;
  } else {
    for (int i = 0; i < equal; ++i) found /= 10;
    if (plan & (kLower | kUpper)) found /= (plan & kLower) && (plan & kUpper) ? 8 : 3;
  }
  found = qMax(found, 1.0);
  info->estimatedCost = halvings + found;
  info->estimatedRows = sqlite3_int64(found);
  info->idxNum = plan;
  info->orderByConsumed = servesOrderBy(table.key, info, equal);
  const QByteArray text =
      QStringLiteral("primary key (%1)").arg(described.join(QStringLiteral(" AND "))).toUtf8();
  info->idxStr = sqlite3_mprintf("%s", text.constData());
  info->needToFreeIdxStr = 1;
  return SQLITE_OK;
}

int openCursor(sqlite3_vtab* /*vtab*/, sqlite3_vtab_cursor** cursor) {
  *cursor = &(new Cursor)->base;
  return SQLITE_OK;
}

int closeCursor(sqlite3_vtab_cursor* base) {
  std::unique_ptr<Cursor> cursor(cursorOf(base));
  Table& table = *tableOf(base->pVtab);
  if (cursor->opened && cursor->opened->stamps.settled() &&
      cursor->opened->generation == table.writes->generation())
    table.kept = std::move(cursor->opened);
  return SQLITE_OK;
}

// The table as its files hold it now: the one kept from the statement
// before while they look as they did when it was opened, else opened anew.
host::Result<std::unique_ptr<OpenedTable>> currentTable(Table& table) {
  FileStamps stamps = FileStamps::of(table.files);
  std::unique_ptr<OpenedTable> kept = std::move(table.kept);
  if (kept && stamps.settled() && kept->stamps == stamps &&
      kept->generation == table.writes->generation())
    return kept;
  kept.reset();
  auto opened = openTable(table.arguments);
  if (!opened) return opened.status();
  auto made = std::make_unique<OpenedTable>();
  made->table = std::move(opened).value();
  int keySize = 0;
  for (const int size : table.key.sizes) keySize += size;
  made->index =
      keySize > 0 ? host::paradox::KeyIndex::open(table.arguments.path, keySize) : nullptr;
  made->columns = storedColumns(made->table->header(), made->table->codePage());
  made->secondaries.resize(size_t(table.secondaries.size()));
  made->stamps = std::move(stamps);
  made->generation = table.writes->generation();
  return made;
}

int readRow(Cursor& cursor) {
  if (cursor.row >= cursor.end) return SQLITE_OK;
  if (const host::Status moved = cursor.records->seek(cursor.row); !moved)
    return failWith(cursor.base.pVtab, moved);
  Table& table = *tableOf(cursor.base.pVtab);
  if (table.inTransaction) {
    const QByteArray record(cursor.records->record(), cursor.records->recordSize());
    auto values = cursor.table->rowOf(record);
    if (!values) return failWith(cursor.base.pVtab, values.status());
    table.writes->remember(cursor.generation, cursor.row, *values);
  }
  return SQLITE_OK;
}

// The row whose whole key is `key` when the block the cursor holds spans
// it: a join that looks up keys in order finds most of them there without
// a search of the table.
std::optional<RowSpan> heldRowWithKey(const Cursor& cursor, const QByteArray& key) {
  if (!cursor.records) return std::nullopt;
  const host::paradox::RecordCursor& held = *cursor.records;
  qint64 low = held.heldFirst();
  qint64 high = held.heldEnd();
  if (low >= high || key.size() > held.recordSize()) return std::nullopt;
  auto order = [&](qint64 row) {
    return std::memcmp(held.recordAt(row), key.constData(), size_t(key.size()));
  };
  // Keys looked up in order: the row after the last one found is the next.
  if (cursor.lastFirst) {
    const qint64 after = *cursor.lastFirst + 1;
    if (after >= low && after < high && order(after) == 0) return RowSpan{after, after + 1};
  }
  if (order(low) > 0 || order(high - 1) < 0) return std::nullopt;
  while (low < high) {
    const qint64 middle = low + (high - low) / 2;
    if (order(middle) < 0)
      low = middle + 1;
    else
      high = middle;
  }
  return RowSpan{low, low + (order(low) == 0 ? 1 : 0)};
}

// The row whose whole key is `key`: in the block the cursor holds, the
// block after it, or the block the primary index names, each read whole and
// searched; only an index that does not match the table leaves it to a
// search of the rows.
host::Result<RowSpan> rowOfKey(Cursor& cursor, const QByteArray& key) {
  if (const auto held = heldRowWithKey(cursor, key)) return *held;
  // Keys in order pass on to the next block.
  if (const qint64 after = cursor.records->heldEnd();
      after > 0 && after < cursor.table->rowCount() &&
      std::memcmp(cursor.records->recordAt(after - 1), key.constData(), size_t(key.size())) < 0 &&
      cursor.records->seek(after)) {
    if (const auto held = heldRowWithKey(cursor, key)) return *held;
  }
  const host::paradox::KeyIndex* index = cursor.opened->index.get();
  if (index != nullptr && index->keySize() == key.size()) {
    const auto first = index->firstRowNear(key);
    if (first && *first >= 0 && *first < cursor.table->rowCount() && cursor.records->seek(*first)) {
      if (const auto held = heldRowWithKey(cursor, key)) return *held;
    }
  }
  return rowWithKey(*cursor.table, index, key, cursor.lastFirst);
}

// The rows the bounds in `argv` leave, or all rows when a bound cannot be
// put in the key's bytes (SQLite checks every row it is given).
host::Result<RowSpan> spanOf(const Table& table, Cursor& cursor, int plan, sqlite3_value** argv) {
  const RowSpan all{0, cursor.table->rowCount()};
  const int equal = plan & kEqualMask;
  const int codePage = cursor.table->textCodePage();
  QByteArray& prefix = cursor.key;
  prefix.resize(0);  // keeps its room: a join's inner side searches once for each outer row
  int argument = 0;
  for (int field = 0; field < equal; ++field) {
    if (!appendKeyBytes(table.key, field, valueOf(argv[argument++]), BoundKind::Equal, codePage,
                        prefix))
      return all;
  }
  if (equal > 0 && equal == table.key.def.keyFields && (plan & (kLower | kUpper)) == 0) {
    return rowOfKey(cursor, prefix);
  }
  std::optional<KeyBound> lower;
  std::optional<KeyBound> upper;
  if (plan & kLower) {
    const bool inclusive = plan & kLowerInclusive;
    auto bytes = keyBytes(table.key, equal, valueOf(argv[argument++]),
                          inclusive ? BoundKind::AtLeast : BoundKind::Above, codePage);
    if (!bytes) return all;
    lower = KeyBound{prefix + *bytes, inclusive};
  }
  if (plan & kUpper) {
    const bool inclusive = plan & kUpperInclusive;
    auto bytes = keyBytes(table.key, equal, valueOf(argv[argument++]),
                          inclusive ? BoundKind::AtMost : BoundKind::Below, codePage);
    if (!bytes) return all;
    upper = KeyBound{prefix + *bytes, inclusive};
  }
  if (!lower && equal > 0) lower = KeyBound{prefix, true};
  if (!upper && equal > 0) upper = KeyBound{prefix, true};
  return rowsBetween(*cursor.table, cursor.opened->index.get(), lower, upper, cursor.lastFirst);
}

bool sameFields(const host::TableDef& a, const host::TableDef& b) {
  if (a.fields.size() != b.fields.size() || a.keyFields != b.keyFields) return false;
  for (int i = 0; i < a.fields.size(); ++i) {
    if (a.fields[i].name != b.fields[i].name || a.fields[i].type != b.fields[i].type) return false;
  }
  return true;
}

// The records of secondary index `s` whose first field lies within the
// bounds in `argv`; nothing when a bound cannot be put in its bytes (the
// table is then read in its own order).
host::Result<std::optional<RowSpan>> indexSpanOf(const Table& table, Cursor& cursor, int s,
                                                 int plan, sqlite3_value** argv) {
  const SecondaryIndex& index = table.secondaries[s];
  std::unique_ptr<ParadoxTable>& records = cursor.opened->secondaries[size_t(s)];
  if (!records) {
    auto opened = ParadoxTable::open(index.path, table.arguments.options);
    if (!opened) return opened.status();
    // The files may have changed since the index was found searchable.
    if (searchableIndex(index.path, **opened, *cursor.table, table.key) != index)
      return std::optional<RowSpan>();
    records = std::move(opened).value();
  }
  const host::FieldDef& field = table.key.def.fields[index.field];
  const int codePage = cursor.table->textCodePage();
  int argument = 0;
  auto bound = [&](BoundKind kind, bool inclusive) -> std::optional<KeyBound> {
    QByteArray bytes;
    if (!appendFieldBytes(field, index.fieldSize, valueOf(argv[argument++]), kind, codePage, bytes))
      return std::nullopt;
    return KeyBound{bytes, inclusive};
  };
  std::optional<KeyBound> lower;
  std::optional<KeyBound> upper;
  if (plan & kEqualMask) {
    lower = bound(BoundKind::Equal, true);
    if (!lower) return std::optional<RowSpan>();
    upper = lower;
  }
  if (plan & kLower) {
    const bool inclusive = plan & kLowerInclusive;
    lower = bound(inclusive ? BoundKind::AtLeast : BoundKind::Above, inclusive);
    if (!lower) return std::optional<RowSpan>();
  }
  if (plan & kUpper) {
    const bool inclusive = plan & kUpperInclusive;
    upper = bound(inclusive ? BoundKind::AtMost : BoundKind::Below, inclusive);
    if (!upper) return std::optional<RowSpan>();
  }
  auto span = rowsBetween(*records, nullptr, lower, upper);
  if (!span) return span.status();
  cursor.walk.records.emplace(*records);
  return std::optional<RowSpan>(*span);
}

// The row the walk's current index record leads to, by the table's key;
// past the walk's end, none.
int stepWalk(Cursor& cursor, const Table& table) {
  Cursor::IndexWalk& walk = cursor.walk;
  if (walk.at >= walk.end) {
    cursor.row = cursor.end;
    return SQLITE_OK;
  }
  if (const host::Status moved = walk.records->seek(walk.at); !moved)
    return failWith(cursor.base.pVtab, moved);
  const SecondaryIndex& index = table.secondaries[walk.index];
  cursor.key.resize(0);
  cursor.key.append(walk.records->record() + index.keyOffset, index.keySize);
  auto row = rowOfKey(cursor, cursor.key);
  if (!row) return failWith(cursor.base.pVtab, row.status());
  if (row->first == row->end)
    return failWith(cursor.base.pVtab,
                    host::Status::error(host::Status::Code::Damaged,
                                        QStringLiteral("%1 names a row that %2 does not hold: "
                                                       "vardeck check tells more")
                                            .arg(QFileInfo(index.path).fileName(),
                                                 cursor.table->definition().name)));
  cursor.row = row->first;
  cursor.lastFirst = row->first;
  return readRow(cursor);
}

int filter(sqlite3_vtab_cursor* base, int plan, const char* /*idxStr*/, int /*argc*/,
           sqlite3_value** argv) {
  Cursor& cursor = *cursorOf(base);
  Table& table = *tableOf(base->pVtab);
  cursor.row = cursor.end = 0;
  // The inner side of a join filters once for each outer row: the table
  // opened for the statement serves them all while no change was posted.
  if (!cursor.opened || cursor.opened->generation != table.writes->generation()) {
    cursor.walk.index = -1;
    cursor.walk.records.reset();
    cursor.records.reset();
    cursor.opened.reset();
    cursor.table = nullptr;
    auto opened = currentTable(table);
    if (!opened) return failWith(base->pVtab, opened.status());
    if (!sameFields((*opened)->table->definition(), table.key.def))
      return failWith(base->pVtab, host::Status::error(
                                       host::Status::Code::Invalid,
                                       QStringLiteral("The structure of %1 has changed since "
                                                      "the virtual table was made; make it again")
                                           .arg(table.arguments.path)));
    cursor.opened = std::move(opened).value();
    cursor.table = cursor.opened->table.get();
    cursor.records.emplace(*cursor.table);
  }
  cursor.generation = table.writes->generation();
  cursor.walk.index = -1;
  if (plan & kSecondary) {
    const int s = (plan >> kIndexShift) & 0xFF;
    auto span = indexSpanOf(table, cursor, s, plan, argv);
    if (!span) return failWith(base->pVtab, span.status());
    cursor.end = cursor.table->rowCount();
    if (*span) {
      cursor.walk.index = s;
      cursor.walk.at = (*span)->first;
      cursor.walk.end = (*span)->end;
      return stepWalk(cursor, table);
    }
    return readRow(cursor);
  }
  auto span = spanOf(table, cursor, plan, argv);
  if (!span) return failWith(base->pVtab, span.status());
  cursor.row = span->first;
  cursor.end = span->end;
  if (plan != 0) cursor.lastFirst = span->first;
  return readRow(cursor);
}

int next(sqlite3_vtab_cursor* base) {
  Cursor& cursor = *cursorOf(base);
  if (cursor.walk.index >= 0) {
    ++cursor.walk.at;
    return stepWalk(cursor, *tableOf(base->pVtab));
  }
  ++cursor.row;
  return readRow(cursor);
}

int eof(sqlite3_vtab_cursor* base) {
  const Cursor& cursor = *cursorOf(base);
  return cursor.row >= cursor.end ? 1 : 0;
}

// A value the engine reads: BCD, the values the .MB holds, and any value
// no calendar or type has, which fails the statement naming the row and field.
void resultThroughEngine(Cursor& cursor, const Table& table, sqlite3_context* context, int n,
                         const char* record) {
  const auto& fields = cursor.table->definition().fields;
  const QVariant value = cursor.table->valueIn(record, n);
  if (host::isUnreadable(value)) {
    const QByteArray why = QStringLiteral("%1, row %2, field %3: %4")
                               .arg(cursor.table->definition().name)
                               .arg(cursor.row + 1)
                               .arg(fields[n].name, value.value<host::UnreadableValue>().reason)
                               .toUtf8();
    sqlite3_result_error(context, why.constData(), int(why.size()));
    return;
  }
  if (host::exporting::isNull(value)) {
    sqlite3_result_null(context);
    return;
  }
  if (!table.textColumns[n]) {
    setResult(context, host::exporting::sqliteValue(fields[n], value));
    return;
  }
  cursor.text.resize(0);  // keeps its room, unlike clear()
  host::exporting::appendExactUtf8(fields[n], value, cursor.text);
  const QByteArray& text = cursor.text;
  // Text SQLite knows to end in a NUL is copied once; given by its length
  // alone, it is copied again when a client asks for it as C text.
  if (text.size() < std::numeric_limits<int>::max() &&
      std::memchr(text.constData(), 0, size_t(text.size())) == nullptr)
    sqlite3_result_text(context, text.constData(), -1, SQLITE_TRANSIENT);
  else
    sqlite3_result_text64(context, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                          SQLITE_UTF8);
}

// Values are decoded from the row's stored bytes as SQLite asks for them,
// so a column a statement does not read costs nothing, and those of fixed
// size go straight to SQLite's result, as the export writes them.
int column(sqlite3_vtab_cursor* base, sqlite3_context* context, int n) {
  Cursor& cursor = *cursorOf(base);
  const Table& table = *tableOf(base->pVtab);
  const std::vector<StoredColumn>& columns = cursor.opened->columns;
  if (n < 0 || size_t(n) >= columns.size() || cursor.row >= cursor.end) {
    sqlite3_result_null(context);
    return SQLITE_OK;
  }
  const char* record = cursor.records->record();
  if (!resultFromStored(context, columns[size_t(n)], record, cursor.table->codePage(), cursor.text))
    resultThroughEngine(cursor, table, context, n, record);
  return SQLITE_OK;
}

int rowid(sqlite3_vtab_cursor* base, sqlite3_int64* id) {
  const Cursor& cursor = *cursorOf(base);
  *id = (qint64(cursor.generation) << kGenerationShift) | (cursor.row + 1);
  return SQLITE_OK;
}

// INSERT, UPDATE and DELETE, each row through the engine's post.
int update(sqlite3_vtab* vtab, int argc, sqlite3_value** argv, sqlite3_int64* newRowid) {
  Table& table = *tableOf(vtab);
  TableWrites& writes = *table.writes;
  auto placeOf = [](sqlite3_value* value) {
    const qint64 id = sqlite3_value_int64(value);
    return std::pair<qsizetype, qint64>(qsizetype(id >> kGenerationShift), (id & kPlaceMask) - 1);
  };
  if (argc == 1) {
    const auto [generation, row] = placeOf(argv[0]);
    const host::Status removed = writes.remove(generation, row);
    return removed ? SQLITE_OK : failWith(vtab, removed);
  }
  const auto& fields = table.key.def.fields;
  QVariantList values;
  for (int i = 0; i < fields.size() && i + 2 < argc; ++i) {
    auto value = postedValue(fields[i], valueOf(argv[i + 2]));
    if (!value) return failWith(vtab, value.status());
    values << *value;
  }
  const bool inserting = sqlite3_value_type(argv[0]) == SQLITE_NULL;
  if ((inserting && sqlite3_value_type(argv[1]) != SQLITE_NULL) ||
      (!inserting && sqlite3_value_int64(argv[0]) != sqlite3_value_int64(argv[1])))
    return failWith(vtab, host::Status::error(host::Status::Code::Invalid,
                                              QStringLiteral("A row's rowid is its place in the "
                                                             "table, which the table chooses")));
  host::Result<qint64> place =
      inserting ? writes.insert(values)
                : writes.update(placeOf(argv[0]).first, placeOf(argv[0]).second, values);
  if (!place) return failWith(vtab, place.status());
  *newRowid = (qint64(writes.generation()) << kGenerationShift) | (*place + 1);
  return SQLITE_OK;
}

int begin(sqlite3_vtab* vtab) {
  Table& table = *tableOf(vtab);
  table.writes->forget();
  table.inTransaction = true;
  return SQLITE_OK;
}

int sync(sqlite3_vtab* /*vtab*/) { return SQLITE_OK; }

int commit(sqlite3_vtab* vtab) {
  Table& table = *tableOf(vtab);
  table.writes->forget();
  table.inTransaction = false;
  return SQLITE_OK;
}

int rollback(sqlite3_vtab* vtab) {
  Table& table = *tableOf(vtab);
  table.inTransaction = false;
  const host::Status undone = table.writes->rollbackTo(-1);
  table.writes->forget();
  return undone ? SQLITE_OK : failWith(vtab, undone);
}

int savepoint(sqlite3_vtab* vtab, int number) {
  tableOf(vtab)->writes->savepoint(number);
  return SQLITE_OK;
}

int release(sqlite3_vtab* vtab, int number) {
  tableOf(vtab)->writes->release(number);
  return SQLITE_OK;
}

int rollbackTo(sqlite3_vtab* vtab, int number) {
  const host::Status undone = tableOf(vtab)->writes->rollbackTo(number);
  return undone ? SQLITE_OK : failWith(vtab, undone);
}

const sqlite3_module kModule = {
    /* iVersion */ 2,
    /* xCreate */ connect,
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
    /* xUpdate */ update,
    /* xBegin */ begin,
    /* xSync */ sync,
    /* xCommit */ commit,
    /* xRollback */ rollback,
    /* xFindFunction */ nullptr,
    /* xRename */ nullptr,
    /* xSavepoint */ savepoint,
    /* xRelease */ release,
    /* xRollbackTo */ rollbackTo,
    /* xShadowName */ nullptr,
};

}  // namespace

int registerParadoxModule(sqlite3* db) {
  return sqlite3_create_module_v2(db, "paradox", &kModule, nullptr, nullptr);
}

}  // namespace vardeck_sql
