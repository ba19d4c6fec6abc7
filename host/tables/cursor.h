#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

#include "paradox/status.h"
#include "paradox/table_def.h"

namespace host {

// Resolves a table name against the working directory (the process's current
// directory): a name that begins with ":WORK:" names the file after the
// prefix; any other name is a file name; file names match without regard to
// case. Answers the absolute path of the existing file, or NotFound.
Result<QString> resolveTable(const QString& name);

// Makes a new, empty table file at `path` with the structure `def`. Refuses
// (Status::Code::Invalid) when a file of that name already exists.
Status createTable(const QString& path, const TableDef& def);

// A cursor on one table of the working directory, in the manner of the
// runtime's table cursors. All cursors of the process share one connection,
// so a row posted through one shows in every other at its next move or range.
//
// Position: the cursor stands on one row of its range, or past the last one
// (eot). Moving away from a row that was changed or inserted posts it first;
// when that post fails the row is not stored, the move still happens and the
// move answers the post's failure (e.g. KeyViolation, TooLong).
//
// Values: field() answers QString (Alpha, Memo, Bcd), double (Number, Money),
// int (Short, Long, AutoInc), QDate, QTime, QDateTime, bool (Logical) or
// QByteArray (Graphic, Binary, Bytes, FormattedMemo); a NULL is an invalid
// QVariant. setField() converts: any value to Alpha as text (a QTime in the
// system locale's time format, without a time zone), text to a date, ...
class TableCursor {
 public:
  TableCursor();
  ~TableCursor();  // discards a row that was not posted; close() posts it
  TableCursor(const TableCursor&) = delete;
  TableCursor& operator=(const TableCursor&) = delete;

  // Opens the named table (see resolveTable) and stands on its first row.
  // A missing or damaged file answers a failure naming the file and the reason.
  Status open(const QString& tableName);
  // Posts a pending row, then closes. Answers the post's outcome.
  Status close();
  bool isOpen() const;
  const TableDef& definition() const;
  QString path() const;

  Status home();
  Status end();
  // Past the last row eot() becomes true; that is no failure. A failure is a
  // post or a read that failed.
  Status nextRecord();
  bool eot() const;  // also true for an empty range
  // A read that eot(), field() or locate() could not answer (a damaged file,
  // a post that failed on the way): ok when there was none. The next move
  // or close answers it too, so it is never lost.
  Status status() const;

  // Edit mode: assignments and inserts need it; endEdit posts a pending row
  // and leaves edit mode.
  Status edit();
  Status endEdit();
  bool isEditing() const;

  // Posts a pending row, then stands on a new blank row that is posted when
  // the cursor leaves it (or by endEdit/close). In a keyed table the row
  // takes its place in key order once posted; in an unkeyed one it goes last.
  Status insertAfterRecord();
  // Removes the current row and stands on the row that followed it.
  Status deleteRecord();
  // Stores a new row at once, as insertAfterRecord with an assignment of
  // each field would, without moving the cursor: `values` in definition
  // order, missing ones blank, converted as setField converts them. For
  // appending many rows in one transaction; needs edit mode. A row whose key
  // the table holds answers KeyViolation, a value too long TooLong, a value
  // of the wrong kind Invalid; such a row is not stored.
  Status appendRow(const QVariantList& values);

  QVariant field(const QString& name) const;  // field names match without regard to case
  // Assigns a value to the current row. A value longer than an Alpha field is
  // held, answered with TooLong, and makes the post fail: never cut silently.
  Status setField(const QString& name, const QVariant& value);

  // Moves to the first row of the range, from the top, whose `field` equals
  // `value` (exact, case-sensitive). When there is none, stays where it was.
  bool locate(const QString& field, const QVariant& value);

  // Ranges on the key: the first key field equal to `first`, and the second
  // between `low` and `high` inclusive (or any second field). The cursor then
  // stands on the first row of the range. A row whose key change takes it out
  // of the range leaves it; the cursor then stands where that row was.
  Status setRange(const QVariant& first, const QVariant& low, const QVariant& high);
  Status setRange(const QVariant& first);
  Status clearRange();

  // Calls `row` for every row of the current range, in range order, with
  // the values of `fields` as field() answers them, through one read from
  // the first row to the last, without moving the cursor: a walk of a whole
  // table. Stops at the first failure `row` answers and answers it. A
  // pending row is posted first; `row` may write to other tables.
  Status forEachRow(const QStringList& fields,
                    const std::function<Status(const QVariantList& values)>& row);

  // Rows of the current range without moving the cursor, in range order, each
  // with every field in definition order: what a table frame reads on demand.
  Result<qint64> rangeCount() const;
  Result<QList<QVariantList>> rangeRows(qint64 offset, int limit) const;
  // The same with the values of the fields `fields` (definition indexes)
  // alone, in that order: the others are neither read nor converted.
  Result<QList<QVariantList>> rangeRows(qint64 offset, int limit, const QList<int>& fields) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m;
};

// Makes the changes of every cursor between its start and commit() one whole:
// they all land or none does, even when the process dies in between. Other
// processes wait for it (busy timeout). Open every cursor that the work needs
// before the transaction begins. The destructor rolls back unless committed.
class Transaction {
 public:
  Transaction();
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  const Status& status() const;  // whether the transaction could begin
  Status commit();

 private:
  Status m_status;
  bool m_done = false;
};

}  // namespace host
