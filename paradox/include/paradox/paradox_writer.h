#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

#include "paradox/status.h"
#include "paradox/table_def.h"

namespace host::paradox {

// Writes Paradox tables of any level from 3.0 to 7.x: the .DB, an .MB when
// the table has blob fields, and the primary index .PX when it is keyed.
// pxlib and ParadoxTable read what it writes with the same structure and
// values.
//
// Field widths (FieldDef::width): Alpha 1..255 characters and Bytes 1..255
// bytes; Bcd 0..32 decimals; Memo, FormattedMemo, Binary, Ole and Graphic
// the part kept in the record, 0..240 (0 gives a Memo 10; the rest lives in
// the .MB); every other type takes no width. A type the table's level does
// not have (a Long in a 3.5 table, a Memo in a 3.0 one), an unsupported
// width, an empty or repeated field name, or a field name longer than 25
// characters is refused with Unsupported or Invalid before anything is
// written.
//
// Values are taken as TableCursor answers them (QString, double, int, QDate,
// QTime, QDateTime, bool, QByteArray); an invalid QVariant is a NULL. A
// QByteArray for an Alpha or Memo field is its stored bytes, already in the
// table's code page, and is written as it is. Text is never transliterated:
// a character the code page lacks refuses the row (Invalid, naming the field
// and the character). An AutoInc left NULL gets the next number. A value that
// does not fit its field (text too long: TooLong; not a number, a date before
// year 1: Invalid) refuses the row; nothing is cut.
// The most bytes a blob file can hold: its offsets have 32 bits, the low
// byte a slot number.
constexpr qint64 kMostBlobFileBytes = 0xFFFFFF00;

struct WriteOptions {
  int codePage = 1252;
  // The code page a 4.x and later header names: -1 for `codePage`; 0 for
  // none, as a table that named none keeps on every rewrite.
  int headerCodePage = -1;
  // The header's file version: 3 (3.0), 4 (3.5), 5 to 9 (4.x), 10 or 11
  // (5.x), 12 (7.x). Ignored when a template is given.
  quint8 version = 12;
  // The size of a data block in KB (1, 2, 4, 8, 16 or 32; 32 at most at
  // 4.x and later, 4 before): a table of more rows than 65,535 blocks of
  // the smallest that fits hold takes larger ones. 0 for that smallest.
  // Ignored when a template is given.
  int blockKb = 0;
  // The key that encrypts the data blocks, the index and the blob file; 0
  // for none (see passwordChecksum).
  quint32 encryptionKey = 0;
  // The header of the table this one replaces: every byte the writer does
  // not have to set (version, sort order, flags, the sort order's name) is
  // kept from it. The same for its primary index.
  QByteArray headerTemplate;
  QByteArray indexHeaderTemplate;
  // Where the primary index and the blob file go; beside the table, with
  // .PX and .MB in the case of the table's extension, when empty.
  QString indexPath;
  QString blobPath;
  // The header's list of field numbers; 1, 2, 3 ... when empty.
  QList<int> fieldNumbers;
  // How stored keys compare (below 0, 0, above 0), as the table's sort
  // order has them; by their bytes when empty.
  std::function<int(const QByteArray&, const QByteArray&)> keyOrder;
  // The most bytes the blob file may take (less than the format's limit
  // only where a test cannot write gigabytes), and whether a value that would
  // take it past them is left blank (told by leftOutOfLastRow()) rather than
  // refusing its row.
  qint64 mostBlobBytes = kMostBlobFileBytes;
  bool leaveOutBlobsPastLimit = false;
  // Hands each run of blocks to the disk as soon as it is written, for a
  // table that is made durable when finished: the sync then has little
  // left to wait for, the disk having worked while the rows were made.
  bool writeOutEarly = false;
};

// The level a header version belongs to, as the user knows it ("3.0", "3.5",
// "4.x", "5.x", "7.x"); the version written for each of them.
quint8 versionOfLevel(const QString& level);

// Checks that `def` can be written at `version`, naming the field and the
// reason if not.
Status checkWritable(const TableDef& def, quint8 version = 12);

// Writes a whole table at `path` (refusing a file that exists): a keyed
// table's rows are put in key order and a repeated key is refused with
// KeyViolation. Nothing is left behind when it fails.
Status writeTable(const QString& path, const TableDef& def, const QList<QVariantList>& rows,
                  const WriteOptions& options = {});

// Writes a table row by row, holding only the block being filled, for tables
// too big for memory. A keyed table's rows must come in ascending key order
// (Invalid otherwise; KeyViolation for a repeated key). The files are
// complete after finish(); a writer destroyed before that removes them.
class TableWriter {
 public:
  static Result<std::unique_ptr<TableWriter>> create(const QString& path, const TableDef& def,
                                                     const WriteOptions& options = {});
  ~TableWriter();
  TableWriter(const TableWriter&) = delete;
  TableWriter& operator=(const TableWriter&) = delete;

  Status append(const QVariantList& row);
  // Appends `count` records (one by default), one after another in
  // `records`, as their stored bytes (records of a table of the same fields
  // and code page, read as they are), written as they are but for what lies
  // past an Alpha value's end, zeroed as append() writes it: a copy that
  // makes no value. Refuses (Invalid) what only append() can write: a blank
  // AutoInc, which it would number, and a table with blob fields, whose
  // values move into the new .MB; a key out of order as append() does. The
  // records before the one refused are appended.
  Status appendStored(const char* records, int count = 1);
  // Gives `row`'s blank AutoInc fields the numbers append() would give them
  // now, and counts on past its numbered ones: rows that must be sorted by a
  // key holding an AutoInc are numbered in the order they come, before the
  // sort.
  Status numberAutoIncrements(QVariantList& row);
  Status finish();
  // The data block (from 1) that holds the row appended last.
  int blockOfLastRow() const;
  // The stored bytes of the key fields of the row appended last.
  QByteArray keyOfLastRow() const;
  // The fields of the row appended last whose values were left blank, the
  // blob file having no room for them (WriteOptions::leaveOutBlobsPastLimit).
  const QStringList& leftOutOfLastRow() const;

 private:
  struct Impl;
  explicit TableWriter(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> m;
};

// The stored bytes of the first `fields` values of `row` (as the record
// keeps them, which is the order a key sorts in), or why they cannot be stored.
Result<QByteArray> storedKey(const TableDef& def, const QVariantList& row, int fields,
                             int codePage);

// The bytes a record written with `value` keeps for `field`: zeros for a
// NULL (an AutoInc too; the writer numbers those). A blob value is stored
// only when it fits in the record's own part, as the writer keeps it there;
// one that needs the blob file (a graphic always does) is refused with
// Unsupported.
Result<QByteArray> storedValue(const FieldDef& field, const QVariant& value, int codePage);

// The bytes the .MB keeps for a blob field's `value` (a graphic after its
// tag and length); empty for a NULL or empty value.
Result<QByteArray> storedBlob(const FieldDef& field, const QVariant& value, int codePage);

}  // namespace host::paradox
