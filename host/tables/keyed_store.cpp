#include "host/tables/keyed_store.h"

#include <sqlite3.h>

#include <QStringList>
#include <algorithm>

#include "paradox/field_storage.h"

namespace host {

Result<std::unique_ptr<KeyedStore>> KeyedStore::open(const QString& path) {
  auto table = SharedConnection::instance().attach(path);
  if (!table) return table.status();
  return std::unique_ptr<KeyedStore>(new KeyedStore(std::move(*table)));
}

KeyedStore::KeyedStore(std::unique_ptr<SharedConnection::Table> table)
    : m_table(std::move(table)),
      m_def(m_table->definition()),
      m_tableSql(m_table->qualifiedName()) {
  QStringList columns{QStringLiteral("rowid")};
  for (const FieldDef& field : m_def.fields) columns << sql::quoteName(field.name);
  m_columnsSql = columns.join(QLatin1String(", "));
  QStringList asc, desc;
  for (int i = 0; i < m_def.keyFields; ++i) {
    asc << sql::quoteName(m_def.fields[i].name);
    desc << sql::quoteName(m_def.fields[i].name) + QStringLiteral(" DESC");
  }
  if (!keyed()) {
    asc << QStringLiteral("rowid");
    desc << QStringLiteral("rowid DESC");
  }
  m_orderSql = asc.join(QLatin1String(", "));
  m_orderDescSql = desc.join(QLatin1String(", "));
  QStringList names, marks, sets;
  for (const FieldDef& field : m_def.fields) {
    names << sql::quoteName(field.name);
    marks << QStringLiteral("?");
    sets << sql::quoteName(field.name) + QStringLiteral(" = ?");
    m_hasAutoInc = m_hasAutoInc || field.type == FieldType::AutoInc;
  }
  m_insertSql =
      QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
          .arg(m_tableSql, names.join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
  m_updateSql = QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?")
                    .arg(m_tableSql, sets.join(QLatin1String(", ")));
}

KeyedStore::~KeyedStore() = default;

// Both counts only grow, so their sum changes whenever either does.
quint64 KeyedStore::version() const {
  return m_table->writes() + SharedConnection::instance().rollbacks();
}

sqlite3* KeyedStore::db() const { return SharedConnection::instance().db(); }

Result<sql::Statement*> KeyedStore::statement(const QString& text) {
  auto found = m_statements.find(text);
  if (found == m_statements.end()) {
    auto prepared = sql::Statement::prepare(db(), text);
    if (!prepared) {
      return Status::error(prepared.status().code(),
                           QStringLiteral("%1: %2").arg(name(), prepared.status().message()));
    }
    found = m_statements.emplace(text, std::move(*prepared)).first;
  }
  return &found->second;
}

// The statement for `text` with `binds` bound to it; the caller resets it.
Result<sql::Statement*> KeyedStore::bound(const QString& text, const QVariantList& binds) {
  auto stmt = statement(text);
  if (!stmt) return stmt;
  const Status status = (*stmt)->bindAll(binds);
  if (!status) {
    (*stmt)->reset();
    return Status::error(status.code(), QStringLiteral("%1: %2").arg(name(), status.message()));
  }
  return stmt;
}

Status KeyedStore::stepFailure(const QString& doing, int rc) const {
  return sql::failure(db(), QStringLiteral("Cannot %1 %2").arg(doing, name()), rc);
}

// How many leading key fields the range fixes to one value.
int KeyedStore::fixedKeyFields(const KeyRange& range) const {
  if (range.kind == KeyRange::Kind::All) return 0;
  const bool oneSecond =
      range.kind == KeyRange::Kind::FirstBetween && range.low.isValid() && range.low == range.high;
  return oneSecond ? 2 : 1;
}

// The range's condition and its values. When a seek from a row follows
// (`seeking`), the lowest second field is only a filter ("+field" keeps
// SQLite from seeking by it), so that SQLite starts from that row in the
// key's index, not from the range's top.
void KeyedStore::rangeWhere(const KeyRange& range, QStringList& where, QVariantList& binds,
                            bool seeking) const {
  rangeTerms(range, &where, binds, seeking);
}

// The same; without `where`, the values alone, for a condition made before.
void KeyedStore::rangeTerms(const KeyRange& range, QStringList* where, QVariantList& binds,
                            bool seeking) const {
  if (range.kind == KeyRange::Kind::All) return;
  if (where) *where << sql::quoteName(m_def.fields[0].name) + QStringLiteral(" = ?");
  binds << range.first;
  if (range.kind != KeyRange::Kind::FirstBetween) return;
  const QString second = where ? sql::quoteName(m_def.fields[1].name) : QString();
  if (fixedKeyFields(range) == 2) {
    if (where) *where << second + QStringLiteral(" = ?");
    binds << range.low;
    return;
  }
  if (range.low.isValid()) {
    if (where)
      *where << (seeking ? QStringLiteral("+") : QString()) + second + QStringLiteral(" >= ?");
    binds << range.low;
  }
  if (range.high.isValid()) {
    if (where) *where << second + QStringLiteral(" <= ?");
    binds << range.high;
  }
}

// What a range's condition text depends on.
int KeyedStore::rangeShape(const KeyRange& range) const {
  return int(range.kind) | (range.low.isValid() ? 4 : 0) | (range.high.isValid() ? 8 : 0) |
         (fixedKeyFields(range) == 2 ? 16 : 0);
}

// Rows after `from`, in range order. Only the key fields the range leaves
// open are compared, which lets SQLite seek in the index.
void KeyedStore::afterWhere(const KeyRange& range, const RowKey& from, QStringList& where,
                            QVariantList& binds) const {
  if (!keyed()) {
    where << QStringLiteral("rowid > ?");
    binds << from.rowid;
    return;
  }
  const int fixed = fixedKeyFields(range);
  if (fixed >= m_def.keyFields) {
    where << QStringLiteral("0");
    return;
  }
  const bool blankKey = std::any_of(from.key.begin() + fixed, from.key.end(),
                                    [](const QVariant& v) { return v.isNull(); });
  if (blankKey) return afterBlankKey(from, fixed, where, binds);
  QStringList columns, marks;
  for (int i = fixed; i < m_def.keyFields; ++i) {
    columns << sql::quoteName(m_def.fields[i].name);
    marks << QStringLiteral("?");
    binds << from.key.value(i);
  }
  where << QStringLiteral("(%1) > (%2)")
               .arg(columns.join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
}

// The same when the key holds a blank (NULL) field: it sorts first, but
// compares as unknown in SQL, so the order is spelled out field by field.
void KeyedStore::afterBlankKey(const RowKey& from, int fixed, QStringList& where,
                               QVariantList& binds) const {
  QStringList terms;
  for (int i = fixed; i < m_def.keyFields; ++i) {
    QStringList term;
    for (int j = fixed; j <= i; ++j) {
      const QString column = sql::quoteName(m_def.fields[j].name);
      const QVariant& value = from.key.value(j);
      if (j < i) {
        term << column + (value.isNull() ? QStringLiteral(" IS NULL") : QStringLiteral(" = ?"));
      } else {
        term << column + (value.isNull() ? QStringLiteral(" IS NOT NULL") : QStringLiteral(" > ?"));
      }
      if (!value.isNull()) binds << value;
    }
    terms << QLatin1Char('(') + term.join(QLatin1String(" AND ")) + QLatin1Char(')');
  }
  where << QLatin1Char('(') + terms.join(QLatin1String(" OR ")) + QLatin1Char(')');
}

namespace {

QString whereSql(const QStringList& where) {
  return where.isEmpty() ? QString()
                         : QStringLiteral(" WHERE ") + where.join(QLatin1String(" AND "));
}

}  // namespace

QString KeyedStore::selectSql(const QStringList& where, const QString& order, const QString& tail,
                              const QString& columns) const {
  QString text = QStringLiteral("SELECT %1 FROM %2")
                     .arg(columns.isEmpty() ? m_columnsSql : columns, m_tableSql) +
                 whereSql(where);
  if (!order.isEmpty()) text += QStringLiteral(" ORDER BY ") + order;
  return text + tail;
}

Result<QList<StoredRow>> KeyedStore::select(const QString& text, const QVariantList& binds,
                                            int columns) {
  auto stmt = bound(text, binds);
  if (!stmt) return stmt.status();
  sql::Statement& s = **stmt;
  sql::ResetGuard guard(s);
  if (columns < 0) columns = int(m_def.fields.size());
  QList<StoredRow> rows;
  int rc;
  while ((rc = s.step()) == SQLITE_ROW) {
    StoredRow row{s.columnInt(0), {}};
    row.values.reserve(columns);
    for (int i = 0; i < columns; ++i) row.values << s.column(i + 1);
    rows << std::move(row);
  }
  if (rc != SQLITE_DONE) return stepFailure(QStringLiteral("read"), rc);
  return rows;
}

namespace {

Result<std::optional<StoredRow>> firstOf(Result<QList<StoredRow>> rows) {
  if (!rows) return rows.status();
  if (rows->isEmpty()) return std::optional<StoredRow>();
  return std::optional<StoredRow>(std::move(rows->front()));
}

}  // namespace

Result<QList<StoredRow>> KeyedStore::first(const KeyRange& range, int limit) {
  QStringList where;
  QVariantList binds;
  rangeWhere(range, where, binds);
  binds << limit;
  return select(selectSql(where, m_orderSql, QStringLiteral(" LIMIT ?")), binds);
}

Result<std::optional<StoredRow>> KeyedStore::last(const KeyRange& range) {
  QStringList where;
  QVariantList binds;
  rangeWhere(range, where, binds);
  return firstOf(select(selectSql(where, m_orderDescSql, QStringLiteral(" LIMIT 1")), binds));
}

Result<QList<StoredRow>> KeyedStore::after(const KeyRange& range, const RowKey& from, int limit) {
  QStringList where;
  QVariantList binds;
  rangeWhere(range, where, binds, /*seeking=*/true);
  afterWhere(range, from, where, binds);
  binds << limit;
  return select(selectSql(where, m_orderSql, QStringLiteral(" LIMIT ?")), binds);
}

Result<std::optional<StoredRow>> KeyedStore::firstWhere(const KeyRange& range, int field,
                                                        const QVariant& value) {
  QStringList where;
  QVariantList binds;
  rangeWhere(range, where, binds);
  where << sql::quoteName(m_def.fields[field].name) + QStringLiteral(" = ?");
  binds << value;
  return firstOf(select(selectSql(where, m_orderSql, QStringLiteral(" LIMIT 1")), binds));
}

Result<std::optional<StoredRow>> KeyedStore::byRowId(qint64 rowid) {
  return firstOf(select(selectSql({QStringLiteral("rowid = ?")}, QString(), QString()), {rowid}));
}

Result<bool> KeyedStore::inRange(const KeyRange& range, qint64 rowid) {
  if (range.kind == KeyRange::Kind::All) return true;
  QStringList where{QStringLiteral("rowid = ?")};
  QVariantList binds{rowid};
  rangeWhere(range, where, binds);
  auto stmt = bound(QStringLiteral("SELECT 1 FROM %1").arg(m_tableSql) + whereSql(where), binds);
  if (!stmt) return stmt.status();
  sql::ResetGuard guard(**stmt);
  const int rc = (*stmt)->step();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return stepFailure(QStringLiteral("read"), rc);
  return rc == SQLITE_ROW;
}

Result<qint64> KeyedStore::count(const KeyRange& range) {
  QStringList where;
  QVariantList binds;
  rangeWhere(range, where, binds);
  auto stmt =
      bound(QStringLiteral("SELECT count(*) FROM %1").arg(m_tableSql) + whereSql(where), binds);
  if (!stmt) return stmt.status();
  sql::ResetGuard guard(**stmt);
  const int rc = (*stmt)->step();
  if (rc != SQLITE_ROW) return stepFailure(QStringLiteral("count the rows of"), rc);
  return (*stmt)->columnInt(0);
}

Result<QList<StoredRow>> KeyedStore::page(const KeyRange& range, qint64 offset, int limit,
                                          const QList<int>& fields) {
  // A list reads page after page of one range and fields: its statement's
  // text is made once.
  QVariantList binds;
  const int shape = rangeShape(range);
  if (m_pageSql.isEmpty() || shape != m_pageShape || fields != m_pageFields) {
    QStringList columns{QStringLiteral("rowid")};
    for (int field : fields) columns << sql::quoteName(m_def.fields[field].name);
    QStringList where;
    rangeWhere(range, where, binds);
    m_pageSql = selectSql(where, m_orderSql, QStringLiteral(" LIMIT ? OFFSET ?"),
                          columns.join(QLatin1String(", ")));
    m_pageShape = shape;
    m_pageFields = fields;
  } else {
    rangeTerms(range, nullptr, binds);
  }
  binds << qint64(limit) << offset;
  return select(m_pageSql, binds, int(fields.size()));
}

Status KeyedStore::forEach(const KeyRange& range, const QList<int>& fields,
                           const std::function<Status(const QVariantList& values)>& row) {
  QStringList columns;
  for (int field : fields) columns << sql::quoteName(m_def.fields[field].name);
  QStringList where;
  QVariantList binds;
  rangeWhere(range, where, binds);
  const QString text =
      QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QLatin1String(", ")), m_tableSql) +
      whereSql(where) + QStringLiteral(" ORDER BY ") + m_orderSql;
  auto stmt = bound(text, binds);
  if (!stmt) return stmt.status();
  sql::Statement& s = **stmt;
  sql::ResetGuard guard(s);
  // One list for every row: `row` reads it and lets go, so it is refilled in place.
  QVariantList values(fields.size());
  int rc;
  while ((rc = s.step()) == SQLITE_ROW) {
    for (int i = 0; i < fields.size(); ++i) values[i] = s.column(i);
    if (const Status done = row(values); !done) return done;
  }
  if (rc != SQLITE_DONE) return stepFailure(QStringLiteral("read"), rc);
  return Status::ok();
}

Status KeyedStore::writeFailure(int rc, const QVariantList& values) const {
  if (rc == SQLITE_CONSTRAINT_PRIMARYKEY || rc == SQLITE_CONSTRAINT_UNIQUE) {
    QStringList parts;
    for (int i = 0; i < m_def.keyFields; ++i) {
      parts << QStringLiteral("%1 \"%2\"").arg(m_def.fields[i].name, values.value(i).toString());
    }
    return Status::error(Status::Code::KeyViolation,
                         QStringLiteral("%1 already holds a row with the key %2")
                             .arg(name(), parts.join(QLatin1String(", "))));
  }
  return sql::writeFailure(db(), QStringLiteral("Cannot post the row to %1").arg(name()), rc);
}

Status KeyedStore::checkWidths(const QVariantList& values) const {
  for (int i = 0; i < m_def.fields.size(); ++i) {
    const Status width = storage::checkWidth(m_def.fields[i], values.value(i));
    if (!width) {
      return Status::error(
          width.code(),
          QStringLiteral("Cannot post the row to %1: %2").arg(name(), width.message()));
    }
  }
  return Status::ok();
}

// Fills AutoInc fields left blank with the next number.
Status KeyedStore::numberNewRow(QVariantList& values) {
  for (int i = 0; i < m_def.fields.size(); ++i) {
    if (m_def.fields[i].type != FieldType::AutoInc || values[i].isValid()) continue;
    auto stmt = statement(QStringLiteral("SELECT coalesce(max(%1), 0) + 1 FROM %2")
                              .arg(sql::quoteName(m_def.fields[i].name), m_tableSql));
    if (!stmt) return stmt.status();
    sql::ResetGuard guard(**stmt);
    const int rc = (*stmt)->step();
    if (rc != SQLITE_ROW) return stepFailure(QStringLiteral("number a row of"), rc);
    values[i] = (*stmt)->columnInt(0);
  }
  return Status::ok();
}

Status KeyedStore::write(const QString& text, const QVariantList& values,
                         const QVariantList& binds) {
  auto stmt = statement(text);
  if (!stmt) return stmt.status();
  return write(**stmt, values, binds);
}

Status KeyedStore::write(sql::Statement& stmt, const QVariantList& values,
                         const QVariantList& binds) {
  if (Status checked = m_table->checkBeforeWrite(); !checked) return checked;
  sql::ResetGuard guard(stmt);
  if (const Status bound = stmt.bindAll(binds); !bound) {
    return Status::error(bound.code(), QStringLiteral("%1: %2").arg(name(), bound.message()));
  }
  const int rc = stmt.step();
  if (rc != SQLITE_DONE) return writeFailure(rc, values);
  m_table->noteWrite();
  return Status::ok();
}

Result<StoredRow> KeyedStore::insert(QVariantList values) {
  if (const Status appended = append(values); !appended) return appended;
  return StoredRow{sqlite3_last_insert_rowid(db()), std::move(values)};
}

Status KeyedStore::append(QVariantList& values) {
  if (const Status widths = checkWidths(values); !widths) return widths;
  if (m_hasAutoInc) {
    if (const Status numbered = numberNewRow(values); !numbered) return numbered;
  }
  // Kept apart from the statements found by their text: a build appends
  // row after row.
  if (!m_insert) {
    auto stmt = statement(m_insertSql);
    if (!stmt) return stmt.status();
    m_insert = *stmt;
  }
  return write(*m_insert, values, values);
}

Status KeyedStore::update(qint64 rowid, const QVariantList& values) {
  if (const Status widths = checkWidths(values); !widths) return widths;
  QVariantList binds = values;
  binds << rowid;
  return write(m_updateSql, values, binds);
}

Status KeyedStore::remove(qint64 rowid) {
  if (Status checked = m_table->checkBeforeWrite(); !checked) return checked;
  auto stmt = bound(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(m_tableSql), {rowid});
  if (!stmt) return stmt.status();
  sql::ResetGuard guard(**stmt);
  const int rc = (*stmt)->step();
  if (rc != SQLITE_DONE)
    return sql::writeFailure(db(), QStringLiteral("Cannot delete a row of %1").arg(name()), rc);
  m_table->noteWrite();
  return Status::ok();
}

}  // namespace host
