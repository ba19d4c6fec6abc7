#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "paradox/byte_source.h"
#include "paradox/status.h"
#include "paradox/table_def.h"

namespace host::paradox {

class CodePage;

// Field type codes as the header's field list stores them.
enum TypeCode : quint8 {
  kAlpha = 0x01,
  kDate = 0x02,
  kShort = 0x03,
  kLong = 0x04,
  kMoney = 0x05,
  kNumber = 0x06,
  kLogical = 0x09,
  kMemo = 0x0C,
  kBinary = 0x0D,
  kFormattedMemo = 0x0E,
  kOle = 0x0F,
  kGraphic = 0x10,
  kTime = 0x14,
  kTimestamp = 0x15,
  kAutoInc = 0x16,
  kBcd = 0x17,
  kBytes = 0x18,
};

// Memo, binary, formatted memo, OLE and graphic: values kept in the .MB.
inline bool isBlobCode(quint8 code) {
  return code == kMemo || code == kBinary || code == kFormattedMemo || code == kOle ||
         code == kGraphic;
}

// Number and money: a double in eight bytes.
inline bool isDoubleCode(quint8 code) { return code == kNumber || code == kMoney; }

// File types of the header's byte 4.
enum FileType : quint8 {
  kKeyedTable = 0,
  kPrimaryIndex = 1,
  kUnkeyedTable = 2,
  kSecondaryData = 3,              // .Xnn, non-incrementing
  kSecondaryIndex = 4,             // .Ynn
  kIncrementingSecondaryData = 5,  // .Xnn
  kCompositeData = 6,              // .XGn, non-incrementing
  kCompositeIndex = 7,             // .YGn
  kIncrementingCompositeData = 8,  // .XGn
};

// Files laid out as a table: a .DB, or the records of a secondary index.
inline bool isTableLike(quint8 type) {
  return type == kKeyedTable || type == kUnkeyedTable || type == kSecondaryData ||
         type == kIncrementingSecondaryData || type == kCompositeData ||
         type == kIncrementingCompositeData;
}
// Files laid out as a primary index: a .PX, or the tree over a secondary
// index's records.
inline bool isIndexLike(quint8 type) {
  return type == kPrimaryIndex || type == kSecondaryIndex || type == kCompositeIndex;
}

// The part every header has, whatever the file: its sizes, counts and block
// numbers, all that a post changes.
constexpr int kCommonHeaderSize = 0x58;
// Where the field list starts in a table's header from 4.x on, after the
// part only tables have (the code page, the encryption key ...).
constexpr int kDataHeaderEnd = 0x78;
constexpr int kBlockHeaderSize = 6;   // next, previous, bytes used minus one record
constexpr int kBlobPointerSize = 10;  // offset, length, modification number
constexpr int kBcdSize = 17;
constexpr int kBlobBlockSize = 4096;
// A .MB block's own head: a single value's (type, blocks, length,
// modification number), a shared block's (then its 64 five-byte slots).
constexpr int kSingleBlobHeader = 9;
constexpr int kSharedBlobHeader = 12;
constexpr int kBlobSlots = 64;
constexpr quint32 kNoEncryption = 0xFF00FF00;  // in the first key slot: "see the second"

inline quint16 le16(const char* p) { return quint16(quint8(p[0]) | quint8(p[1]) << 8); }
inline quint32 le32(const char* p) {
  return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16 |
         quint32(quint8(p[3])) << 24;
}
inline void putLe16(char* p, quint16 v) {
  p[0] = char(v);
  p[1] = char(v >> 8);
}
inline void putLe32(char* p, quint32 v) {
  for (int i = 0; i < 4; ++i) p[i] = char(v >> (8 * i));
}

// A fixed-size value as a record stores it (number, date, BCD ...): copied
// into a field of the same type byte for byte, so nothing is rounded.
struct StoredBytes {
  QByteArray bytes;
  bool operator==(const StoredBytes& other) const { return bytes == other.bytes; }
};

struct RawField {
  quint8 type = 0;
  int size = 0;      // bytes in the record
  int decimals = 0;  // BCD only: the header's size byte
  QByteArray name;   // in the table's code page
};

// What the header of a .DB or .PX says, checked against itself and the file size.
struct Header {
  int recordSize = 0;
  int headerSize = 0;
  quint8 fileType = 0;
  int blockSize = 0;
  qint64 records = 0;
  int fileBlocks = 0;
  int firstBlock = 0;
  int lastBlock = 0;
  int indexRoot = 0;
  int indexLevels = 0;
  int keyFields = 0;
  quint8 versionId = 0;
  int codePage = 0;
  quint32 encryption = 0;  // 0 when the table is not encrypted
  qint32 autoIncrement = 0;
  QList<RawField> fields;
  // Bytes the last block lacks: a file cut inside its last block's unused
  // part still holds every record; 0 for a whole file.
  qint64 missingBytes = 0;
  QByteArray sortOrderName;  // as a 4.x and later header names it ("ascii", "ANSII850")
  quint8 sortOrder = 0;      // the language driver's code at 0x29, kept by every level
  // The header as the file holds it, for a writer to keep what it does not
  // change.
  QByteArray bytes;
};

// The header's version byte as the user knows it ("3.0", "3.5", "4.x",
// "5.x", "7.x"); empty for one no version wrote.
QString versionName(quint8 versionId);

// Parses the header that `bytes` begins with; `fileSize` is the whole file's.
// Refuses (Damaged, with the reason) anything that does not add up, so the
// rest of the reader can trust sizes and counts.
Result<Header> parseHeader(const QByteArray& bytes, qint64 fileSize, const QString& fileName);

// The header `source` begins with: as many bytes as its size field says
// (the common part at least), or as far as the file has them. Damaged when
// the file ends before the common part, IoError when it cannot be read.
Result<QByteArray> readHeaderBytes(ByteSource& source, const QString& fileName);
// The header of `source`, read as readHeaderBytes reads it and parsed.
Result<Header> readHeader(ByteSource& source, const QString& fileName);

// The table a header describes: its fields (names read in `codePage`) and,
// for a keyed table, its key.
TableDef definitionOf(const Header& h, const CodePage& codePage, const QString& name);
// Whether any field keeps its values in the .MB.
bool hasBlobFields(const Header& h);

// Our field type for a type code; nothing for an unknown code.
std::optional<FieldType> fieldTypeOf(quint8 code);

}  // namespace host::paradox
