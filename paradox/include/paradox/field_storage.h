#pragma once

#include <QString>
#include <QVariant>
#include <optional>

#include "paradox/status.h"
#include "paradox/table_def.h"

// How the engine's fields live in SQLite: the declared column types, and the
// conversion of values to and from what SQLite stores.
namespace host::storage {

// The declared type of a column, which both keeps SQLite's type affinity
// right and lets the field's type and width be read back from the schema:
//
//   Alpha n        CHAR(n)           text     (CHAR gives TEXT affinity: "0123" stays text)
//   Memo           MEMO_TEXT         text
//   Bcd n          BCD_TEXT(n)       text     (decimal digits kept as written; n decimals)
//   Date           DATE_TEXT         text     yyyy-MM-dd
//   Time           TIME_TEXT         text     HH:mm:ss.zzz
//   Timestamp      TIMESTAMP_TEXT    text     yyyy-MM-ddTHH:mm:ss.zzz
//   Short          SHORT_INT         integer
//   Long           LONG_INT          integer
//   AutoInc        AUTOINC_INT       integer  (the next number is given at insert)
//   Logical        LOGICAL_INT       integer  0 or 1
//   Number         NUMBER_REAL       real
//   Money          MONEY_REAL        real
//   Graphic        GRAPHIC_BLOB      blob     the bytes of an image file
//   Binary         BINARY_BLOB       blob
//   FormattedMemo  FMTMEMO_BLOB      blob
//   Bytes n        BYTES_BLOB(n)     blob     at most n bytes
//
// None of the names holds "INT" by accident, so no text field gets integer
// affinity. Alpha and Bytes widths are also CHECK constraints in the schema.
QString declaredType(const FieldDef& field);
// The field type and width a declared type names; nullopt for one not ours.
std::optional<FieldDef> parseDeclaredType(const QString& declared);

// `value` as stored in a field of `field`'s type: the conversions of
// TableCursor::setField. Fails (Invalid) for a value that is no such thing
// ("abc" for a date). Never cuts: see checkWidth.
Result<QVariant> toStored(const FieldDef& field, const QVariant& value);
// TooLong, naming the field, its width and the value's length, for a stored
// Alpha text or Bytes value wider than the field.
Status checkWidth(const FieldDef& field, const QVariant& stored);
// A stored value as the engine answers it for the field's type (see
// TableCursor); NULL is an invalid QVariant.
QVariant fromStored(const FieldDef& field, const QVariant& stored);

}  // namespace host::storage
