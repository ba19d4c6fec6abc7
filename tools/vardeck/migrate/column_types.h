#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <memory>

#include "paradox/code_page.h"
#include "paradox/paradox_format.h"
#include "paradox/table_def.h"

namespace migrate {

// Money is a double in the table; on the server it is exact at this scale.
constexpr int kMoneyScale = 4;

// The PostgreSQL type a field becomes: integer types, double precision,
// numeric(p,s) for money and BCD, date, time, timestamp, boolean, text for
// Alpha and memos, bytea for every other blob.
QString postgresType(const host::FieldDef& field);

// The server's number (OID) of that type, as record_send() gives it beside
// each value: the checksum hashes rows in that form on both sides.
quint32 typeOid(const host::FieldDef& field);

// Makes the fields of binary COPY tuples from rows as ParadoxTable's
// storedRow() gives them: each field's length and its bytes in the type's
// binary form, or -1 for NULL. Text is decoded from the table's code page;
// numbers, dates and times straight from the record's bytes, so that a
// timestamp is never taken through the local time zone (where an hour a
// clock change skips would move it).
class RowEncoder {
 public:
  RowEncoder(const host::TableDef& def, const QList<host::paradox::RawField>& fields, int codePage);
  ~RowEncoder();
  RowEncoder(const RowEncoder&) = delete;
  RowEncoder& operator=(const RowEncoder&) = delete;

  // Appends the row's fields to `tuple`; false (with `why`) for a value the
  // type cannot hold or that cannot be read.
  bool append(const QVariantList& row, QByteArray& tuple, QString* why);
  // Money values rounded to kMoneyScale decimals so far.
  qint64 roundedMoney() const { return m_rounded; }
  // The highest autoincrement value so far; 0 for none.
  qint64 highestAutoIncrement() const { return m_highestAutoIncrement; }

 private:
  bool appendStored(int field, const QByteArray& bytes, QByteArray& tuple, QString* why);
  void appendText(const QByteArray& stored, QByteArray& tuple);

  const host::TableDef& m_def;
  const QList<host::paradox::RawField>& m_fields;
  std::unique_ptr<host::paradox::CodePage> m_codePage;
  qint64 m_rounded = 0;
  qint64 m_highestAutoIncrement = 0;
};

// A decimal text ("-12.50") in numeric's binary form at `scale` digits after
// the point, as the server itself would send it back; false for no decimal.
bool numericBinary(const QString& text, int scale, QByteArray& out);

}  // namespace migrate
