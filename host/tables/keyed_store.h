#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

#include "host/tables/shared_connection.h"
#include "host/tables/sqlite_statement.h"
#include "paradox/status.h"
#include "paradox/table_def.h"

namespace host {

// One row as the table stores it: its rowid and its stored values in
// definition order.
struct StoredRow {
  qint64 rowid = 0;
  QVariantList values;
};

// Where a row stands in key order: its rowid and its stored key values.
struct RowKey {
  qint64 rowid = 0;
  QVariantList key;
};

// The rows a read may answer: all of them, those whose first key field is
// `first`, or those whose first key field is `first` and whose second lies
// between `low` and `high` inclusive (an invalid bound is open). Stored values.
struct KeyRange {
  enum class Kind { All, First, FirstBetween };
  Kind kind = Kind::All;
  QVariant first, low, high;
};

// The rows of one table file in key order (rowid order when unkeyed), read
// and written through the shared connection. It holds no position: every
// call runs one short statement and resets it, so no read stays open
// between calls and other processes can commit.
class KeyedStore {
 public:
  // Attaches the table file at `path`.
  static Result<std::unique_ptr<KeyedStore>> open(const QString& path);
  ~KeyedStore();
  KeyedStore(const KeyedStore&) = delete;
  KeyedStore& operator=(const KeyedStore&) = delete;

  const TableDef& definition() const { return m_def; }
  const QString& path() const { return m_table->path(); }
  // Changes with every write to the table through this process and every
  // rollback: a row read at another version may no longer be what it holds.
  quint64 version() const;
  // Changes when the file is replaced: rowids of the old one mean nothing.
  quint64 replacements() const { return m_table->replacements(); }

  // At most `limit` rows from the top of `range`.
  Result<QList<StoredRow>> first(const KeyRange& range, int limit);
  // The last row of `range`, if any.
  Result<std::optional<StoredRow>> last(const KeyRange& range);
  // At most `limit` rows of `range` that follow `from` in key order.
  Result<QList<StoredRow>> after(const KeyRange& range, const RowKey& from, int limit);
  // The first row of `range` whose field `field` holds the stored `value`.
  Result<std::optional<StoredRow>> firstWhere(const KeyRange& range, int field,
                                              const QVariant& value);
  Result<std::optional<StoredRow>> byRowId(qint64 rowid);
  Result<bool> inRange(const KeyRange& range, qint64 rowid);
  Result<qint64> count(const KeyRange& range);
  // `limit` rows of `range` from the `offset`th on, with the stored values
  // of the fields `fields` (indexes) alone, in that order: only they are read.
  Result<QList<StoredRow>> page(const KeyRange& range, qint64 offset, int limit,
                                const QList<int>& fields);
  // Calls `row` with the stored values of the fields `fields` (indexes) of
  // each row of `range`, in key order, through one statement stepped from
  // the first row to the last: a walk of a whole table without a query per
  // row. Stops at the first failure `row` answers and answers it. Rows that
  // `row` writes to this table may or may not be met later in the walk.
  Status forEach(const KeyRange& range, const QList<int>& fields,
                 const std::function<Status(const QVariantList& values)>& row);

  // Stores a new row; AutoInc fields left blank take the next number. Answers
  // the row as stored. A value longer than its field is refused, never cut.
  Result<StoredRow> insert(QVariantList values);
  // Stores a new row as insert() does without answering it, through one
  // statement prepared for every row: for many rows in one transaction.
  Status append(QVariantList& values);
  Status update(qint64 rowid, const QVariantList& values);
  Status remove(qint64 rowid);

 private:
  explicit KeyedStore(std::unique_ptr<SharedConnection::Table> table);

  bool keyed() const { return m_def.keyFields > 0; }
  const QString& name() const { return m_def.name; }
  sqlite3* db() const;

  Result<sql::Statement*> statement(const QString& text);
  Result<sql::Statement*> bound(const QString& text, const QVariantList& binds);
  Status stepFailure(const QString& doing, int rc) const;
  Status writeFailure(int rc, const QVariantList& values) const;
  Status checkWidths(const QVariantList& values) const;
  Status numberNewRow(QVariantList& values);
  Status write(const QString& text, const QVariantList& values, const QVariantList& binds);
  Status write(sql::Statement& stmt, const QVariantList& values, const QVariantList& binds);

  int fixedKeyFields(const KeyRange& range) const;
  void rangeWhere(const KeyRange& range, QStringList& where, QVariantList& binds,
                  bool seeking = false) const;
  void rangeTerms(const KeyRange& range, QStringList* where, QVariantList& binds,
                  bool seeking = false) const;
  int rangeShape(const KeyRange& range) const;
  void afterWhere(const KeyRange& range, const RowKey& from, QStringList& where,
                  QVariantList& binds) const;
  void afterBlankKey(const RowKey& from, int fixed, QStringList& where, QVariantList& binds) const;
  QString selectSql(const QStringList& where, const QString& order, const QString& tail,
                    const QString& columns = {}) const;
  // Runs `text`, which selects the rowid and `columns` values (every field's
  // when negative).
  Result<QList<StoredRow>> select(const QString& text, const QVariantList& binds, int columns = -1);

  // Declared first so it is released last, after every statement on it.
  std::unique_ptr<SharedConnection::Table> m_table;
  TableDef m_def;
  QString m_tableSql;    // "schema"."TABLE"
  QString m_columnsSql;  // rowid, "Field1", ...
  QString m_orderSql;
  QString m_orderDescSql;
  QString m_insertSql;
  QString m_updateSql;
  bool m_hasAutoInc = false;
  sql::Statement* m_insert = nullptr;  // one of m_statements, once prepared
  QString m_pageSql;                   // the last page read's statement
  int m_pageShape = 0;
  QList<int> m_pageFields;
  std::unordered_map<QString, sql::Statement> m_statements;
};

}  // namespace host
