#pragma once

#include <QString>
#include <QVariant>

#include "host/tables/dbase/dbase_header.h"
#include "paradox/status.h"

namespace host::paradox {
class CodePage;
}

namespace host::dbase {

// Why the table's records cannot be written here (a field type or an
// autoincrement this writer does not keep); empty when they can.
QString whyFieldsNotWritable(const Header& header, const paradox::CodePage& codePage);

// The bytes `value` is stored as in `field` of a table of `flavour`, as
// its readers read them: text in the code page, padded; numbers right
// aligned with the field's decimals. Refused with the reason when the
// value does not fit the field (too long, too many digits, a character the
// code page lacks). Not for memo fields, whose values go to the memo file.
Result<QByteArray> encodeValue(const Field& field, Flavour flavour, const QVariant& value,
                               const paradox::CodePage& codePage);

// How a record refers to the memo at `block`: ten digits, or four bytes
// in Visual FoxPro.
QByteArray memoReference(const Field& field, quint32 block);

// The bytes a field holds when it is blank.
QByteArray blankValue(const Field& field, Flavour flavour);

}  // namespace host::dbase
