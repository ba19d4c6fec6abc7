#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "paradox/status.h"

namespace host::dbase {

// The families of the format that store values differently.
enum class Flavour {
  Dbase,         // dBASE III, IV, V and FoxBase: text numbers, memo numbers as text
  FoxPro,        // FoxPro 2: as dBASE, memos in an .FPT
  VisualFoxPro,  // binary integers, currency, datetimes, _NullFlags, .FPT memos
  Dbase7,        // level 7: 48-byte descriptors, big-endian sortable numbers
};

// One field as its descriptor declares it, with where it lies in a record.
struct Field {
  QByteArray name;  // as stored, before any code page
  char type = 'C';
  int offset = 0;  // from the record's start (its deletion flag is byte 0)
  int length = 0;
  int decimals = 0;
  bool system = false;         // Visual FoxPro's hidden fields (_NullFlags)
  bool binary = false;         // Visual FoxPro: text kept as bytes, no code page
  bool autoIncrement = false;  // given by the table: Visual FoxPro's flag, level 7's '+'
  int nullBit = -1;            // its bit in _NullFlags when it may be NULL
  int lengthBit = -1;          // V and Q: set when the value is shorter than the field
};

struct Header {
  quint8 version = 0;
  Flavour flavour = Flavour::Dbase;
  qint64 claimedRecords = 0;  // what the header says
  qint64 records = 0;         // whole records the file holds, at most the claim
  int headerSize = 0;
  int recordSize = 0;
  quint8 languageDriver = 0;
  bool hasIndex = false;  // a production .MDX or structural .CDX beside it
  QList<Field> fields;    // the user's fields, in order
  int nullFlagsOffset = -1;
  int nullFlagsLength = 0;
};

// Whether `field`'s values are kept in the memo file, and whether any of
// the table's are.
bool isMemoField(const Field& field, Flavour flavour);
bool hasMemoFields(const Header& header);

// Reads and checks a header against the file's size: the descriptors must
// end within the header, their lengths must fit the record, and the
// records counted are only those the file holds whole. Damaged with the
// reason when it does not add up.
Result<Header> readHeader(const QByteArray& head, qint64 fileSize, const QString& name);

// The most bytes of the header readHeader may need (level 7 has 48-byte
// descriptors, up to 255 fields and a 263-byte container link).
constexpr int kMaxHeaderSize = 65535;

}  // namespace host::dbase
