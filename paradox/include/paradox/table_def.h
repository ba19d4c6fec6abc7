#pragma once

#include <QList>
#include <QString>

namespace host {

// The field types of the table engine and of the foreign tables the host's
// windows read. The project tables use Alpha, Date and Graphic.
enum class FieldType {
  Alpha,          // text of at most `width` characters
  Number,         // double
  Money,          // double
  Short,          // 16-bit integer
  Long,           // 32-bit integer
  AutoInc,        // 32-bit integer given by the table
  Bcd,            // decimal, held as text to keep every digit
  Date,           // QDate
  Time,           // QTime
  Timestamp,      // QDateTime
  Logical,        // bool
  Memo,           // text of any length
  FormattedMemo,  // bytes (rich text)
  Binary,         // bytes
  Graphic,        // bytes of an image file (PNG, BMP, ...)
  Bytes,          // bytes of at most `width`
  Ole,            // bytes of an OLE object, kept as they are
};

QString fieldTypeName(FieldType type);

// Whether a Paradox table keeps a value of `type` in its blob file (.MB),
// the record holding only a part of it: memos, formatted memos, binary,
// graphics and OLE.
bool isKeptInBlobFile(FieldType type);
// Whether a value of `type` is bytes that are no text: formatted memos,
// binary, graphics, OLE and bytes.
bool holdsBytes(FieldType type);
// Whether a value of `type` is a double, eight bytes in a record: Number
// and Money, which differ only in how they are shown.
bool holdsDouble(FieldType type);
// Whether a value of `type` is a number: whole (Short, Long, AutoInc), a
// double, or BCD.
bool isNumeric(FieldType type);

struct FieldDef {
  QString name;
  FieldType type = FieldType::Alpha;
  int width = 0;  // Alpha and Bytes: the most characters or bytes; Bcd: decimals; else 0
};

// A table's logical structure. The first `keyFields` fields form the primary
// key; a keyed table keeps its rows in key order and refuses a second row
// with a key it holds. An unkeyed table keeps rows in insertion order.
struct TableDef {
  QString name;  // file name, e.g. "OBJTBL.DB"
  QList<FieldDef> fields;
  int keyFields = 0;

  // Index of the field named `field`, matched without regard to case; -1 if none.
  int indexOf(const QString& field) const;
};

}  // namespace host
