#include "host/tables/cursor.h"

#include <sqlite3.h>

#include <QStringList>
#include <algorithm>
#include <deque>
#include <unordered_map>

#include "host/tables/field_storage.h"
#include "host/tables/shared_connection.h"
#include "host/tables/sqlite_statement.h"

namespace host {

namespace {

// Rows a walk reads in one query; they are read again after any write to
// the table through this process, and at every home, end, range and locate.
constexpr int kReadAhead = 16;

Status noRow(const QString& table) {
  return Status::error(Status::Code::Invalid,
                       QStringLiteral("There is no current row in %1").arg(table));
}

Status notEditing(const QString& table) {
  return Status::error(Status::Code::Invalid, QStringLiteral("%1 is not in edit mode").arg(table));
}

Status notOpen() {
  return Status::error(Status::Code::Invalid, QStringLiteral("The table cursor is not open"));
}

}  // namespace

// Positions are values, not open statements: the rowid and the key of the
// row the cursor stands on. Every move runs one short query from there and
// resets it, so no read stays open between calls and other processes can
// commit. home() and end() only mark the position; the row is looked up
// when it is needed, which keeps end() + insertAfterRecord() cheap.
struct TableCursor::Impl {
  enum class Pos { First, Last, Row, Eot, New };
  enum class Range { None, First, FirstBetween };

  struct Position {
    Pos pos = Pos::First;
    qint64 rowid = 0;
    QVariantList key;  // stored key values of the row where the cursor stands
  };

  // Declared first so it is released last, after every statement on it.
  std::unique_ptr<SharedConnection::Table> table;
  TableDef def;
  QString tableSql;    // "schema"."TABLE"
  QString columnsSql;  // rowid, "Field1", ...
  QString orderSql;
  QString orderDescSql;
  QString insertSql;
  QString updateSql;
  bool hasAutoInc = false;
  std::unordered_map<QString, sql::Statement> statements;

  Range range = Range::None;
  QVariant rangeFirst, rangeLow, rangeHigh;  // stored values

  struct AheadRow {
    qint64 rowid;
    QVariantList values;
  };
  std::deque<AheadRow> ahead;  // the rows that follow the current one
  qint64 aheadAfter = -1;      // rowid of the row they follow
  quint64 aheadWrites = 0;
  quint64 aheadRollbacks = 0;

  Position at;
  Position anchor;      // where an inserted row was inserted, if it is dropped
  QVariantList values;  // stored values of the current row
  bool loaded = false;
  quint64 loadedAtRollback = 0;
  quint64 loadedAtWrites = 0;
  quint64 seenReplacements = 0;
  bool dirty = false;
  bool editing = false;
  // A failure met by a call that answers no Status (eot, field, locate),
  // kept until status() or the next call that answers one reports it.
  Status unreported;

  sqlite3* db() const { return SharedConnection::instance().db(); }
  bool keyed() const { return def.keyFields > 0; }
  const QString& name() const { return def.name; }

  void setUp() {
    def = table->definition();
    tableSql = table->qualifiedName();
    QStringList columns{QStringLiteral("rowid")};
    for (const FieldDef& field : def.fields) columns << sql::quoteName(field.name);
    columnsSql = columns.join(QLatin1String(", "));
    QStringList asc, desc;
    for (int i = 0; i < def.keyFields; ++i) {
      asc << sql::quoteName(def.fields[i].name);
      desc << sql::quoteName(def.fields[i].name) + QStringLiteral(" DESC");
    }
    if (!keyed()) {
      asc << QStringLiteral("rowid");
      desc << QStringLiteral("rowid DESC");
    }
    orderSql = asc.join(QLatin1String(", "));
    orderDescSql = desc.join(QLatin1String(", "));
    QStringList names, marks, sets;
    for (const FieldDef& field : def.fields) {
      names << sql::quoteName(field.name);
      marks << QStringLiteral("?");
      sets << sql::quoteName(field.name) + QStringLiteral(" = ?");
      hasAutoInc = hasAutoInc || field.type == FieldType::AutoInc;
    }
    insertSql =
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(tableSql, names.join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
    updateSql = QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?")
                    .arg(tableSql, sets.join(QLatin1String(", ")));
  }

  Result<sql::Statement*> statement(const QString& text) {
    auto found = statements.find(text);
    if (found == statements.end()) {
      auto prepared = sql::Statement::prepare(db(), text);
      if (!prepared) {
        return Status::error(prepared.status().code(),
                             QStringLiteral("%1: %2").arg(name(), prepared.status().message()));
      }
      found = statements.emplace(text, std::move(*prepared)).first;
    }
    return &found->second;
  }

  // The statement for `text` with `binds` bound to it; the caller resets it.
  Result<sql::Statement*> bound(const QString& text, const QVariantList& binds) {
    auto stmt = statement(text);
    if (!stmt) return stmt;
    const Status status = (*stmt)->bindAll(binds);
    if (!status) {
      (*stmt)->reset();
      return Status::error(status.code(), QStringLiteral("%1: %2").arg(name(), status.message()));
    }
    return stmt;
  }

  Status stepFailure(const QString& doing, int rc) const {
    return sql::failure(db(), QStringLiteral("Cannot %1 %2").arg(doing, name()), rc);
  }

  // How many leading key fields the range fixes to one value.
  int fixedKeyFields() const {
    if (range == Range::None) return 0;
    const bool oneSecond =
        range == Range::FirstBetween && rangeLow.isValid() && rangeLow == rangeHigh;
    return oneSecond ? 2 : 1;
  }

  // The range's condition and its values. When a seek from a row follows
  // (`seeking`), the lowest second field is only a filter ("+field" keeps
  // SQLite from seeking by it), so that SQLite starts from that row in the
  // key's index, not from the range's top.
  void rangeWhere(QStringList& where, QVariantList& binds, bool seeking = false) const {
    if (range == Range::None) return;
    where << sql::quoteName(def.fields[0].name) + QStringLiteral(" = ?");
    binds << rangeFirst;
    if (range != Range::FirstBetween) return;
    const QString second = sql::quoteName(def.fields[1].name);
    if (fixedKeyFields() == 2) {
      where << second + QStringLiteral(" = ?");
      binds << rangeLow;
      return;
    }
    if (rangeLow.isValid()) {
      where << (seeking ? QStringLiteral("+") : QString()) + second + QStringLiteral(" >= ?");
      binds << rangeLow;
    }
    if (rangeHigh.isValid()) {
      where << second + QStringLiteral(" <= ?");
      binds << rangeHigh;
    }
  }

  // Rows after the position `from`, in range order. Only the key fields the
  // range leaves open are compared, which lets SQLite seek in the index.
  void afterWhere(const Position& from, QStringList& where, QVariantList& binds) const {
    if (!keyed()) {
      where << QStringLiteral("rowid > ?");
      binds << from.rowid;
      return;
    }
    const int fixed = fixedKeyFields();
    if (fixed >= def.keyFields) {
      where << QStringLiteral("0");
      return;
    }
    const bool blankKey = std::any_of(from.key.begin() + fixed, from.key.end(),
                                      [](const QVariant& v) { return v.isNull(); });
    if (blankKey) return afterBlankKey(from, fixed, where, binds);
    QStringList columns, marks;
    for (int i = fixed; i < def.keyFields; ++i) {
      columns << sql::quoteName(def.fields[i].name);
      marks << QStringLiteral("?");
      binds << from.key.value(i);
    }
    where << QStringLiteral("(%1) > (%2)")
                 .arg(columns.join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
  }

  // The same when the key holds a blank (NULL) field: it sorts first, but
  // compares as unknown in SQL, so the order is spelled out field by field.
  void afterBlankKey(const Position& from, int fixed, QStringList& where,
                     QVariantList& binds) const {
    QStringList terms;
    for (int i = fixed; i < def.keyFields; ++i) {
      QStringList term;
      for (int j = fixed; j <= i; ++j) {
        const QString column = sql::quoteName(def.fields[j].name);
        const QVariant& value = from.key.value(j);
        if (j < i) {
          term << column + (value.isNull() ? QStringLiteral(" IS NULL") : QStringLiteral(" = ?"));
        } else {
          term << column +
                      (value.isNull() ? QStringLiteral(" IS NOT NULL") : QStringLiteral(" > ?"));
        }
        if (!value.isNull()) binds << value;
      }
      terms << QLatin1Char('(') + term.join(QLatin1String(" AND ")) + QLatin1Char(')');
    }
    where << QLatin1Char('(') + terms.join(QLatin1String(" OR ")) + QLatin1Char(')');
  }

  static QString whereSql(const QStringList& where) {
    return where.isEmpty() ? QString()
                           : QStringLiteral(" WHERE ") + where.join(QLatin1String(" AND "));
  }

  QString selectSql(const QStringList& where, const QString& order, const QString& tail) const {
    QString text = QStringLiteral("SELECT %1 FROM %2").arg(columnsSql, tableSql) + whereSql(where);
    if (!order.isEmpty()) text += QStringLiteral(" ORDER BY ") + order;
    return text + tail;
  }

  // Runs a query for at most `limit` rows (its last parameter); stands on
  // the first and keeps the others to read ahead, or answers false.
  Result<bool> fetchRows(const QString& text, const QVariantList& binds, int limit = 1) {
    ahead.clear();
    // A table that cannot be read leaves the cursor past its end, so no walk
    // goes round for ever on it; the move answers why.
    auto unreadable = [this](Status status) -> Result<bool> {
      at.pos = Pos::Eot;
      loaded = false;
      return status;
    };
    QVariantList all = binds;
    if (limit > 0) all << limit;
    auto stmt = bound(text + (limit > 0 ? QStringLiteral(" LIMIT ?") : QString()), all);
    if (!stmt) return unreadable(stmt.status());
    sql::Statement& s = **stmt;
    sql::ResetGuard guard(s);
    int rc = s.step();
    if (rc == SQLITE_DONE) return false;
    if (rc != SQLITE_ROW) return unreadable(stepFailure(QStringLiteral("read"), rc));
    standOnRow(s.columnInt(0), rowValues(s));
    while ((rc = s.step()) == SQLITE_ROW) ahead.push_back({s.columnInt(0), rowValues(s)});
    if (rc != SQLITE_DONE) ahead.clear();
    aheadAfter = at.rowid;
    aheadWrites = table->writes();
    aheadRollbacks = SharedConnection::instance().rollbacks();
    return true;
  }

  QVariantList rowValues(const sql::Statement& s) const {
    QVariantList row;
    row.reserve(def.fields.size());
    for (int i = 0; i < def.fields.size(); ++i) row << s.column(i + 1);
    return row;
  }

  void standOnRow(qint64 rowid, QVariantList row) {
    at.pos = Pos::Row;
    at.rowid = rowid;
    values = std::move(row);
    at.key = values.mid(0, def.keyFields);
    loaded = true;
    loadedAtRollback = SharedConnection::instance().rollbacks();
    loadedAtWrites = table->writes();
  }

  // Stands on the row read ahead after `from`, when that is still what the table holds.
  bool takeAhead(const Position& from) {
    const bool fresh = from.pos == Pos::Row && from.rowid == aheadAfter &&
                       aheadWrites == table->writes() &&
                       aheadRollbacks == SharedConnection::instance().rollbacks();
    if (!fresh || ahead.empty()) {
      ahead.clear();
      return false;
    }
    AheadRow next = std::move(ahead.front());
    ahead.pop_front();
    standOnRow(next.rowid, std::move(next.values));
    aheadAfter = at.rowid;
    return true;
  }

  Status fetchEdge(bool last) {
    QStringList where;
    QVariantList binds;
    rangeWhere(where, binds);
    auto found = fetchRows(selectSql(where, last ? orderDescSql : orderSql, QString()), binds,
                           last ? 1 : kReadAhead);
    if (!found) return found.status();
    if (!*found) at.pos = Pos::Eot;
    return Status::ok();
  }

  Result<bool> fetchAfter(const Position& from) {
    if (takeAhead(from)) return true;
    QStringList where;
    QVariantList binds;
    rangeWhere(where, binds, /*seeking=*/true);
    afterWhere(from, where, binds);
    return fetchRows(selectSql(where, orderSql, QString()), binds, kReadAhead);
  }

  // Turns a marked position (home, end) into the row, and reloads a row
  // that a rollback may have taken back.
  Status resolve() {
    if (seenReplacements != table->replacements()) {
      // A new file under the same name: start again from its top.
      seenReplacements = table->replacements();
      ahead.clear();
      dirty = false;
      at.pos = Pos::First;
    }
    if (at.pos == Pos::First || at.pos == Pos::Last) return fetchEdge(at.pos == Pos::Last);
    if (at.pos != Pos::Row) return Status::ok();
    // The row as it is now, unless it holds changes of its own: another
    // cursor, a listing or a rollback may have changed it since.
    if (dirty) return Status::ok();
    if (loaded && loadedAtRollback == SharedConnection::instance().rollbacks() &&
        loadedAtWrites == table->writes()) {
      return Status::ok();
    }
    const Position was = at;
    auto found =
        fetchRows(selectSql({QStringLiteral("rowid = ?")}, QString(), QString()), {was.rowid}, 0);
    if (!found) return found.status();
    if (*found) return Status::ok();
    // The row is gone: stand on the one that followed it.
    auto next = fetchAfter(was);
    if (!next) return next.status();
    if (!*next) at.pos = Pos::Eot;
    return Status::ok();
  }

  Result<bool> inRange(qint64 rowid) {
    if (range == Range::None) return true;
    QStringList where{QStringLiteral("rowid = ?")};
    QVariantList binds{rowid};
    rangeWhere(where, binds);
    auto stmt = bound(QStringLiteral("SELECT 1 FROM %1").arg(tableSql) + whereSql(where), binds);
    if (!stmt) return stmt.status();
    sql::ResetGuard guard(**stmt);
    const int rc = (*stmt)->step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return stepFailure(QStringLiteral("read"), rc);
    return rc == SQLITE_ROW;
  }

  QString keyText() const {
    QStringList parts;
    for (int i = 0; i < def.keyFields; ++i) {
      parts << QStringLiteral("%1 \"%2\"").arg(def.fields[i].name, values.value(i).toString());
    }
    return parts.join(QLatin1String(", "));
  }

  Status writeFailure(int rc) const {
    if (rc == SQLITE_CONSTRAINT_PRIMARYKEY || rc == SQLITE_CONSTRAINT_UNIQUE) {
      return Status::error(
          Status::Code::KeyViolation,
          QStringLiteral("%1 already holds a row with the key %2").arg(name(), keyText()));
    }
    return stepFailure(QStringLiteral("post the row to"), rc);
  }

  // Fills AutoInc fields left blank with the next number.
  Status numberNewRow() {
    for (int i = 0; i < def.fields.size(); ++i) {
      if (def.fields[i].type != FieldType::AutoInc || values[i].isValid()) continue;
      auto stmt = statement(QStringLiteral("SELECT coalesce(max(%1), 0) + 1 FROM %2")
                                .arg(sql::quoteName(def.fields[i].name), tableSql));
      if (!stmt) return stmt.status();
      sql::ResetGuard guard(**stmt);
      const int rc = (*stmt)->step();
      if (rc != SQLITE_ROW) return stepFailure(QStringLiteral("number a row of"), rc);
      values[i] = (*stmt)->columnInt(0);
    }
    return Status::ok();
  }

  Status writeRow() {
    for (int i = 0; i < def.fields.size(); ++i) {
      const Status width = storage::checkWidth(def.fields[i], values[i]);
      if (!width) {
        return Status::error(
            width.code(),
            QStringLiteral("Cannot post the row to %1: %2").arg(name(), width.message()));
      }
    }
    const bool inserting = at.pos == Pos::New;
    if (inserting && hasAutoInc) {
      const Status numbered = numberNewRow();
      if (!numbered) return numbered;
    }
    QVariantList binds = values;
    if (!inserting) binds << at.rowid;
    auto stmt = bound(inserting ? insertSql : updateSql, binds);
    if (!stmt) return stmt.status();
    sql::Statement& s = **stmt;
    sql::ResetGuard guard(s);
    const int rc = s.step();
    if (rc != SQLITE_DONE) return writeFailure(rc);
    table->noteWrite();

    const qint64 rowid = inserting ? sqlite3_last_insert_rowid(db()) : at.rowid;
    auto stays = inRange(rowid);
    if (!stays) return stays.status();
    at.pos = Pos::Row;
    at.rowid = rowid;
    // A row that left the range leaves the cursor where it was, so the next
    // move goes on from there.
    if (*stays || inserting) at.key = values.mid(0, def.keyFields);
    if (!*stays) loaded = false;
    loadedAtRollback = SharedConnection::instance().rollbacks();
    loadedAtWrites = table->writes();
    return Status::ok();
  }

  // Every move and close posts first, so they also answer a failure that
  // an earlier eot, field or locate met.
  Status post() { return withUnreported(postRow()); }

  // Posts a changed or inserted row. When that fails the row is dropped:
  // an inserted one vanishes, a changed one shows its stored values again.
  Status postRow() {
    const bool inserting = at.pos == Pos::New;
    if (!dirty) {
      if (inserting) at = anchor;
      return Status::ok();
    }
    const Status status = writeRow();
    dirty = false;
    if (!status) {
      if (inserting) at = anchor;
      loaded = false;
    }
    return status;
  }

  void keep(const Status& status) {
    if (!status && unreported) unreported = status;
  }

  // The first failure of `status` and one kept from an earlier call.
  Status withUnreported(const Status& status) {
    Status answer = status;
    if (answer && !unreported) answer = unreported;
    unreported = Status::ok();
    return answer;
  }

  void blankRow() {
    values.clear();
    for (const FieldDef& field : def.fields) {
      values << (field.type == FieldType::Alpha || field.type == FieldType::Memo
                     ? QVariant(QString(QLatin1String("")))
                     : QVariant());
    }
    loaded = true;
  }
};

TableCursor::TableCursor() = default;
TableCursor::~TableCursor() = default;

Status TableCursor::open(const QString& tableName) {
  if (m) {
    if (Status closed = close(); !closed) return closed;
  }
  auto path = resolveTable(tableName);
  if (!path) return path.status();
  auto table = SharedConnection::instance().attach(*path);
  if (!table) return table.status();
  auto impl = std::make_unique<Impl>();
  impl->table = std::move(*table);
  impl->setUp();
  impl->seenReplacements = impl->table->replacements();
  // Reading the first row here shows a file damaged past its header.
  const Status first = impl->resolve();
  if (!first) return first;
  m = std::move(impl);
  return Status::ok();
}

Status TableCursor::close() {
  if (!m) return Status::ok();
  const Status posted = m->post();
  m.reset();
  return posted;
}

bool TableCursor::isOpen() const { return m != nullptr; }

const TableDef& TableCursor::definition() const {
  static const TableDef kNone;
  return m ? m->def : kNone;
}

QString TableCursor::path() const { return m ? m->table->path() : QString(); }

Status TableCursor::home() {
  if (!m) return notOpen();
  const Status posted = m->post();
  m->at.pos = Impl::Pos::First;
  m->loaded = false;
  const Status moved = m->resolve();
  return posted ? moved : posted;
}

// Only marks the position: the builder calls it before every insert.
Status TableCursor::end() {
  if (!m) return notOpen();
  const Status posted = m->post();
  m->at.pos = Impl::Pos::Last;
  m->loaded = false;
  return posted;
}

Status TableCursor::nextRecord() {
  if (!m) return notOpen();
  const Status posted = m->post();
  Status moved = m->resolve();
  if (moved && m->at.pos == Impl::Pos::Row) {
    const Impl::Position from = m->at;
    auto found = m->fetchAfter(from);
    if (!found)
      moved = found.status();
    else if (!*found)
      m->at.pos = Impl::Pos::Eot;
  }
  if (!posted) return posted;
  return moved;
}

bool TableCursor::eot() const {
  if (!m) return true;
  if (m->at.pos == Impl::Pos::New) return false;
  m->keep(m->resolve());
  return m->at.pos == Impl::Pos::Eot;
}

Status TableCursor::status() const { return m ? m->unreported : Status::ok(); }

Status TableCursor::edit() {
  if (!m) return notOpen();
  m->editing = true;
  return Status::ok();
}

Status TableCursor::endEdit() {
  if (!m) return notOpen();
  const Status posted = m->post();
  m->editing = false;
  return posted;
}

bool TableCursor::isEditing() const { return m && m->editing; }

Status TableCursor::insertAfterRecord() {
  if (!m) return notOpen();
  if (!m->editing) return notEditing(m->name());
  const Status posted = m->post();
  m->anchor = m->at;
  m->at.pos = Impl::Pos::New;
  m->blankRow();
  return posted;
}

Status TableCursor::deleteRecord() {
  if (!m) return notOpen();
  if (!m->editing) return notEditing(m->name());
  if (m->at.pos == Impl::Pos::New) {
    m->dirty = false;
    m->at = m->anchor;
    m->loaded = false;
    return Status::ok();
  }
  const Status resolved = m->resolve();
  if (!resolved) return resolved;
  if (m->at.pos != Impl::Pos::Row) return noRow(m->name());
  auto stmt =
      m->bound(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(m->tableSql), {m->at.rowid});
  if (!stmt) return stmt.status();
  {
    sql::ResetGuard guard(**stmt);
    const int rc = (*stmt)->step();
    if (rc != SQLITE_DONE) return m->stepFailure(QStringLiteral("delete a row of"), rc);
    m->table->noteWrite();
  }
  m->dirty = false;
  const Impl::Position was = m->at;
  auto next = m->fetchAfter(was);
  if (!next) return next.status();
  if (!*next) m->at.pos = Impl::Pos::Eot;
  return Status::ok();
}

QVariant TableCursor::field(const QString& name) const {
  if (!m) return QVariant();
  const int index = m->def.indexOf(name);
  if (index < 0) return QVariant();
  if (m->at.pos != Impl::Pos::New) {
    const Status resolved = m->resolve();
    m->keep(resolved);
    if (!resolved || m->at.pos != Impl::Pos::Row) return QVariant();
  }
  return storage::fromStored(m->def.fields[index], m->values.value(index));
}

Status TableCursor::setField(const QString& name, const QVariant& value) {
  if (!m) return notOpen();
  const int index = m->def.indexOf(name);
  if (index < 0) {
    return Status::error(Status::Code::NotFound,
                         QStringLiteral("%1 has no field %2").arg(m->name(), name));
  }
  if (!m->editing) return notEditing(m->name());
  if (m->at.pos != Impl::Pos::New) {
    const Status resolved = m->resolve();
    if (!resolved) return resolved;
    if (m->at.pos != Impl::Pos::Row) return noRow(m->name());
  }
  const FieldDef& field = m->def.fields[index];
  auto stored = storage::toStored(field, value);
  if (!stored) {
    return Status::error(
        stored.status().code(),
        QStringLiteral("%1 in %2: %3").arg(field.name, m->name(), stored.status().message()));
  }
  m->values[index] = *stored;
  m->dirty = true;
  const Status width = storage::checkWidth(field, *stored);
  if (!width)
    return Status::error(width.code(), QStringLiteral("%1: %2").arg(m->name(), width.message()));
  return Status::ok();
}

bool TableCursor::locate(const QString& fieldName, const QVariant& value) {
  if (!m) return false;
  const int index = m->def.indexOf(fieldName);
  if (index < 0) return false;
  auto stored = storage::toStored(m->def.fields[index], value);
  if (!stored) return false;
  // The search goes on as any move does; the post's failure is kept.
  m->keep(m->post());
  QStringList where;
  QVariantList binds;
  m->rangeWhere(where, binds);
  where << sql::quoteName(m->def.fields[index].name) + QStringLiteral(" = ?");
  binds << *stored;
  const Impl::Position was = m->at;
  auto found = m->fetchRows(m->selectSql(where, m->orderSql, QString()), binds);
  if (!found) m->keep(found.status());
  if (found && *found) return true;
  m->at = was;
  m->loaded = false;
  return false;
}

// Marks the first row of the range: a table frame reads its page next.
Status TableCursor::setRange(const QVariant& first, const QVariant& low, const QVariant& high) {
  if (!m) return notOpen();
  if (m->def.keyFields < 2) {
    return Status::error(Status::Code::Invalid,
                         QStringLiteral("%1 has no second key field to range on").arg(m->name()));
  }
  auto storedFirst = storage::toStored(m->def.fields[0], first);
  if (!storedFirst) return storedFirst.status();
  QVariant storedLow, storedHigh;
  if (low.isValid()) {
    auto converted = storage::toStored(m->def.fields[1], low);
    if (!converted) return converted.status();
    storedLow = *converted;
  }
  if (high.isValid()) {
    auto converted = storage::toStored(m->def.fields[1], high);
    if (!converted) return converted.status();
    storedHigh = *converted;
  }
  const Status posted = m->post();
  m->range = Impl::Range::FirstBetween;
  m->rangeFirst = *storedFirst;
  m->rangeLow = storedLow;
  m->rangeHigh = storedHigh;
  m->at.pos = Impl::Pos::First;
  m->loaded = false;
  return posted;
}

Status TableCursor::setRange(const QVariant& first) {
  if (!m) return notOpen();
  if (m->def.keyFields < 1) {
    return Status::error(Status::Code::Invalid,
                         QStringLiteral("%1 has no key to range on").arg(m->name()));
  }
  auto storedFirst = storage::toStored(m->def.fields[0], first);
  if (!storedFirst) return storedFirst.status();
  const Status posted = m->post();
  m->range = Impl::Range::First;
  m->rangeFirst = *storedFirst;
  m->rangeLow = m->rangeHigh = QVariant();
  m->at.pos = Impl::Pos::First;
  m->loaded = false;
  return posted;
}

Status TableCursor::clearRange() {
  if (!m) return notOpen();
  const Status posted = m->post();
  m->range = Impl::Range::None;
  return posted;
}

Result<qint64> TableCursor::rangeCount() const {
  if (!m) return notOpen();
  QStringList where;
  QVariantList binds;
  m->rangeWhere(where, binds);
  auto stmt = m->bound(
      QStringLiteral("SELECT count(*) FROM %1").arg(m->tableSql) + Impl::whereSql(where), binds);
  if (!stmt) return stmt.status();
  sql::ResetGuard guard(**stmt);
  const int rc = (*stmt)->step();
  if (rc != SQLITE_ROW) return m->stepFailure(QStringLiteral("count the rows of"), rc);
  return (*stmt)->columnInt(0);
}

Result<QList<QVariantList>> TableCursor::rangeRows(qint64 offset, int limit) const {
  if (!m) return notOpen();
  QStringList where;
  QVariantList binds;
  m->rangeWhere(where, binds);
  binds << qint64(limit) << offset;
  auto stmt =
      m->bound(m->selectSql(where, m->orderSql, QStringLiteral(" LIMIT ? OFFSET ?")), binds);
  if (!stmt) return stmt.status();
  sql::Statement& s = **stmt;
  sql::ResetGuard guard(s);
  QList<QVariantList> rows;
  int rc;
  while ((rc = s.step()) == SQLITE_ROW) {
    QVariantList row;
    row.reserve(m->def.fields.size());
    for (int i = 0; i < m->def.fields.size(); ++i) {
      row << storage::fromStored(m->def.fields[i], s.column(i + 1));
    }
    rows << row;
  }
  if (rc != SQLITE_DONE) return m->stepFailure(QStringLiteral("read"), rc);
  return rows;
}

Transaction::Transaction() : m_status(SharedConnection::instance().begin()) {}

Transaction::~Transaction() {
  if (m_status && !m_done) SharedConnection::instance().rollback();
}

const Status& Transaction::status() const { return m_status; }

Status Transaction::commit() {
  if (!m_status) return m_status;
  if (m_done)
    return Status::error(Status::Code::Invalid, QStringLiteral("The transaction is over"));
  const Status committed = SharedConnection::instance().commit();
  if (committed) m_done = true;
  return committed;
}

}  // namespace host
