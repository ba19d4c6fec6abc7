#include "paradox/paradox_format.h"

#include <algorithm>

#include "paradox/code_page.h"

namespace host::paradox {

namespace {

Status damaged(const QString& fileName, const QString& why) {
  return Status::error(
      Status::Code::Damaged,
      QStringLiteral("%1 is not a readable Paradox table: %2.").arg(fileName, why));
}

bool isTableFile(quint8 type) { return isTableLike(type); }

int expectedSize(quint8 code, int headerSize) {
  switch (code) {
    case kDate:
    case kLong:
    case kTime:
    case kAutoInc:
      return 4;
    case kShort:
      return 2;
    case kMoney:
    case kNumber:
    case kTimestamp:
      return 8;
    case kLogical:
      return 1;
    case kBcd:
      return kBcdSize;
    default:
      return headerSize;
  }
}

}  // namespace

QString versionName(quint8 versionId) {
  switch (versionId) {
    case 3:
      return QStringLiteral("3.0");
    case 4:
      return QStringLiteral("3.5");
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
      return QStringLiteral("4.x");
    case 10:
    case 11:
      return QStringLiteral("5.x");
    case 12:
      return QStringLiteral("7.x");
    default:
      return QString();
  }
}

std::optional<FieldType> fieldTypeOf(quint8 code) {
  switch (code) {
    case kAlpha:
      return FieldType::Alpha;
    case kDate:
      return FieldType::Date;
    case kShort:
      return FieldType::Short;
    case kLong:
      return FieldType::Long;
    case kMoney:
      return FieldType::Money;
    case kNumber:
      return FieldType::Number;
    case kLogical:
      return FieldType::Logical;
    case kMemo:
      return FieldType::Memo;
    case kBinary:
      return FieldType::Binary;
    case kOle:
      return FieldType::Ole;
    case kFormattedMemo:
      return FieldType::FormattedMemo;
    case kGraphic:
      return FieldType::Graphic;
    case kTime:
      return FieldType::Time;
    case kTimestamp:
      return FieldType::Timestamp;
    case kAutoInc:
      return FieldType::AutoInc;
    case kBcd:
      return FieldType::Bcd;
    case kBytes:
      return FieldType::Bytes;
    default:
      return std::nullopt;
  }
}

Result<Header> parseHeader(const QByteArray& bytes, qint64 fileSize, const QString& fileName) {
  if (bytes.size() < kCommonHeaderSize)
    return damaged(fileName, QStringLiteral("the file is too short"));
  const char* p = bytes.constData();
  Header h;
  h.recordSize = le16(p + 0x00);
  h.headerSize = le16(p + 0x02);
  h.fileType = quint8(p[0x04]);
  const int blockKb = quint8(p[0x05]);
  h.records = le32(p + 0x06);
  h.fileBlocks = le16(p + 0x0C);
  h.firstBlock = le16(p + 0x0E);
  h.lastBlock = le16(p + 0x10);
  h.indexRoot = le16(p + 0x1E);
  h.indexLevels = quint8(p[0x20]);
  const int fieldCount = le16(p + 0x21);
  h.keyFields = le16(p + 0x23);
  h.versionId = quint8(p[0x39]);
  h.sortOrder = quint8(p[0x29]);
  h.autoIncrement = qint32(le32(p + 0x49));

  if (versionName(h.versionId).isEmpty())
    return damaged(fileName, QStringLiteral("unknown file version %1").arg(h.versionId));
  if (!isTableFile(h.fileType) && !isIndexLike(h.fileType))
    return damaged(fileName, QStringLiteral("it is not a table (file type %1)").arg(h.fileType));
  if (blockKb < 1 || blockKb > 32) return damaged(fileName, QStringLiteral("bad block size"));
  h.blockSize = blockKb * 1024;
  if (h.recordSize <= 0 || h.recordSize > h.blockSize - kBlockHeaderSize)
    return damaged(fileName, QStringLiteral("bad record size"));
  if (h.headerSize < kCommonHeaderSize) return damaged(fileName, QStringLiteral("bad header size"));
  if (h.headerSize > bytes.size())
    return damaged(fileName,
                   QStringLiteral("the file is shorter than its header says (truncated?)"));
  h.bytes = bytes.left(h.headerSize);
  if (fieldCount < 1 || fieldCount > 1024)
    return damaged(fileName, QStringLiteral("bad field count"));
  if (h.keyFields > fieldCount)
    return damaged(fileName, QStringLiteral("more key fields than fields"));
  // The last block may be cut short; the rows it holds are checked when it
  // is read.
  const qint64 wholeSize = qint64(h.headerSize) + qint64(h.fileBlocks) * h.blockSize;
  if (wholeSize > fileSize &&
      (h.fileBlocks == 0 || wholeSize - h.blockSize + kBlockHeaderSize > fileSize))
    return damaged(fileName,
                   QStringLiteral("the file is shorter than its header says (truncated?)"));
  h.missingBytes = qMax<qint64>(0, wholeSize - fileSize);
  if (h.firstBlock > h.fileBlocks || h.lastBlock > h.fileBlocks)
    return damaged(fileName, QStringLiteral("bad block numbers"));
  const qint64 perBlock = (h.blockSize - kBlockHeaderSize) / h.recordSize;
  if (!isIndexLike(h.fileType) && h.records > qint64(h.fileBlocks) * perBlock)
    return damaged(fileName, QStringLiteral("more rows than its blocks can hold"));

  const bool dataHeader = isTableFile(h.fileType) && h.versionId >= 5;
  int pos = dataHeader ? kDataHeaderEnd : kCommonHeaderSize;
  const quint32 firstKey = le32(p + 0x25);
  if (dataHeader) {
    if (h.headerSize < kDataHeaderEnd) return damaged(fileName, QStringLiteral("bad header size"));
    h.encryption = firstKey == kNoEncryption ? le32(p + 0x5C) : firstKey;
    h.codePage = le16(p + 0x6A);
  } else {
    h.encryption = firstKey == kNoEncryption ? 0 : firstKey;
  }

  const int end = h.headerSize;
  auto need = [&](int length) { return length >= 0 && pos <= end - length; };
  if (!need(fieldCount * 2))
    return damaged(fileName, QStringLiteral("the field list is cut short"));
  int total = 0;
  for (int i = 0; i < fieldCount; ++i, pos += 2) {
    RawField f;
    f.type = quint8(p[pos]);
    const int size = quint8(p[pos + 1]);
    if (!fieldTypeOf(f.type))
      return damaged(fileName, QStringLiteral("unknown field type %1").arg(f.type));
    if (f.type == kBcd) {
      f.decimals = size;
      f.size = kBcdSize;
      if (size > 32) return damaged(fileName, QStringLiteral("bad BCD field"));
    } else {
      f.size = size;
      if (f.size != expectedSize(f.type, size) || f.size == 0)
        return damaged(fileName, QStringLiteral("bad size of field %1").arg(i + 1));
      if (isBlobCode(f.type) && f.size < kBlobPointerSize)
        return damaged(fileName, QStringLiteral("bad size of field %1").arg(i + 1));
    }
    total += f.size;
    h.fields.append(f);
  }
  const int indexExtra = isIndexLike(h.fileType) ? 6 : 0;
  if (total + indexExtra != h.recordSize)
    return damaged(fileName, QStringLiteral("the fields do not add up to the record size"));

  // The table name's pointer, then one pointer per field name (not in an
  // index file), then the table name, then the field names.
  const int pointers = 4 + (isIndexLike(h.fileType) ? 0 : 4 * fieldCount);
  const int tableNameLength = h.versionId >= 12 ? 261 : 79;
  if (!need(pointers + tableNameLength))
    return damaged(fileName, QStringLiteral("the header is cut short"));
  pos += pointers + tableNameLength;
  if (isIndexLike(h.fileType)) return h;
  for (int i = 0; i < fieldCount; ++i) {
    const int stop = int(bytes.indexOf('\0', pos));
    if (stop < 0 || stop >= end)
      return damaged(fileName, QStringLiteral("the field names are cut short"));
    h.fields[i].name = bytes.mid(pos, stop - pos);
    pos = stop + 1;
  }
  if (dataHeader && pos + fieldCount * 2 < end) {
    pos += fieldCount * 2;
    const int stop = int(bytes.indexOf('\0', pos));
    if (stop > pos && stop < end) h.sortOrderName = bytes.mid(pos, stop - pos);
  }
  return h;
}

TableDef definitionOf(const Header& h, const CodePage& codePage, const QString& name) {
  TableDef def;
  def.name = name;
  def.keyFields = h.fileType == kKeyedTable ? h.keyFields : 0;
  for (const RawField& f : h.fields) {
    const int width = f.type == kAlpha || f.type == kBytes ? f.size
                      : f.type == kBcd                     ? f.decimals
                      : isBlobCode(f.type)                 ? f.size - kBlobPointerSize
                                                           : 0;
    def.fields.append({codePage.decode(f.name), *fieldTypeOf(f.type), width});
  }
  return def;
}

bool hasBlobFields(const Header& h) {
  return std::any_of(h.fields.begin(), h.fields.end(),
                     [](const RawField& f) { return isBlobCode(f.type); });
}

Result<QByteArray> readHeaderBytes(ByteSource& source, const QString& fileName) {
  // As much as most headers are, so that one read takes the whole of most.
  constexpr qint64 kFirstRead = 0x800;
  const qint64 size = source.size();
  QByteArray bytes;
  if (size < kCommonHeaderSize || !source.readInto(0, qMin(size, kFirstRead), bytes))
    return damaged(fileName, QStringLiteral("the file ends before its header does"));
  const int headerSize = qMax<int>(le16(bytes.constData() + 2), kCommonHeaderSize);
  if (headerSize <= bytes.size()) {
    bytes.truncate(headerSize);
  } else if (bytes.size() < size && !source.readInto(0, qMin<qint64>(size, headerSize), bytes)) {
    return Status::error(Status::Code::IoError, QStringLiteral("%1 cannot be read.").arg(fileName));
  }
  return bytes;
}

Result<Header> readHeader(ByteSource& source, const QString& fileName) {
  auto bytes = readHeaderBytes(source, fileName);
  if (!bytes) return bytes.status();
  return parseHeader(*bytes, source.size(), fileName);
}

}  // namespace host::paradox
