#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include "host/tables/table_def.h"

namespace migrate {

// Money is a double in the table; on the server it is exact at this scale.
constexpr int kMoneyScale = 4;

// The PostgreSQL type a field becomes: integer types, double precision,
// numeric(p,s) for money and BCD, date, time, timestamp, boolean, text for
// Alpha and memos, bytea for every other blob.
QString postgresType(const host::FieldDef& field);

// The server's function that gives a value of that type in the binary form
// COPY takes it ("int4send"), for the checksum worked out on the server.
QString sendFunction(const host::FieldDef& field);

// Appends one field of a binary COPY tuple: its length and its bytes in the
// type's binary form, or -1 for NULL. False (with `why`) for a value the
// type cannot hold. `rounded` is set when a money value had to be rounded
// to kMoneyScale decimals.
bool appendField(const host::FieldDef& field, const QVariant& value, QByteArray& tuple,
                 QString* why, bool* rounded);

// A decimal text ("-12.50") in numeric's binary form at `scale` digits after
// the point, as the server itself would send it back; false for no decimal.
bool numericBinary(const QString& text, int scale, QByteArray& out);

}  // namespace migrate
