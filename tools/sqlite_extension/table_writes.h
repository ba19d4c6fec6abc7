#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantList>
#include <optional>

#include "paradox/foreign_table.h"
#include "paradox/status.h"

namespace vardeck_sql {

// The changes SQLite asks of one Paradox table in a transaction, each made
// by the engine's own post (key and .VAL checks, the post lock, crash
// safety, indexes and .MB kept) and undone by the opposite post when the
// statement or transaction is rolled back, so a statement that fails part
// way leaves the table as it was. A row is named by where it was when a
// scan read it: the changes made since are counted back to where it is now.
// A row changed by another program since it was read is refused.
class TableWrites {
 public:
  TableWrites(QString path, host::ForeignOpenOptions options);

  // Why the table cannot be written, empty when it can: a lock file of a
  // Paradox application, a read-only file or folder, or a key of text in a
  // sort order whose rows the engine cannot keep in order.
  QString whyReadOnly() const;

  // Changes made so far; a scan's rows are named as of this count.
  qsizetype generation() const { return m_applied.size(); }
  // Remembers what row `row` held when read (in a transaction only).
  void remember(qsizetype generation, qint64 row, const QVariantList& values);

  host::Result<qint64> insert(const QVariantList& values);  // the row's place
  host::Result<qint64> update(qsizetype generation, qint64 row, const QVariantList& values);
  host::Status remove(qsizetype generation, qint64 row);

  // Savepoints as SQLite numbers them; rollbackTo(-1) undoes everything.
  void savepoint(int number);
  void release(int number);
  host::Status rollbackTo(int number);
  void forget();  // the transaction is committed

 private:
  struct Applied {
    enum class Kind { Insert, Update, Delete } kind;
    qint64 from = -1;  // the row's place before (update, delete)
    qint64 to = -1;    // its place after (insert, update); -1 when not known
    QVariantList before;
    QVariantList after;
  };
  // Where row `row` as of `generation` is now; NotFound once it is deleted.
  host::Result<qint64> now(qsizetype generation, qint64 row) const;
  host::Result<qint64> placeOf(const QVariantList& row) const;
  host::Status checkedUnchanged(qsizetype generation, qint64 row, qint64 place,
                                QVariantList* values) const;
  host::Status post(Applied::Kind kind, qint64 row, const QVariantList& values,
                    const QVariantList& expected);
  host::Status undo(const Applied& applied);

  QString m_path;
  host::ForeignOpenOptions m_options;
  QList<Applied> m_applied;
  QList<QPair<int, qsizetype>> m_savepoints;       // number, changes made before it
  QHash<QPair<qsizetype, qint64>, size_t> m_seen;  // a digest of each row read
};

}  // namespace vardeck_sql
