#include <QFileInfo>
#include <cstring>
#include <ctime>

#include "paradox/src/writer_parts.h"

namespace host::paradox {

namespace writer {

namespace {

constexpr quint8 kSortOrder = 0x62;

}  // namespace

int tableNameLength(quint8 version) { return version >= kVersion7 ? 261 : 79; }
bool hasDataHeader(quint8 version) { return version >= kVersion4; }

// The level that first had `type`: 3.0 for A N $ D S, 4.x for the blobs,
// 5.x for the rest.
quint8 firstVersionOf(FieldType type) {
  switch (type) {
    case FieldType::Alpha:
    case FieldType::Number:
    case FieldType::Money:
    case FieldType::Date:
    case FieldType::Short:
      return 3;
    case FieldType::Memo:
    case FieldType::FormattedMemo:
    case FieldType::Binary:
    case FieldType::Ole:
    case FieldType::Graphic:
      return kVersion4;
    default:
      return kVersion5;
  }
}

// The smallest block of `first` KB or more that holds a record, as a
// template's block size is kept when the rows still fit.
int blockKbFor(int recordSize, int first) {
  for (int kb : {1, 2, 4, 8, 16, 32})
    if (kb >= first && (kb * 1024 - kBlockHeaderSize) / recordSize >= 1) return kb;
  return 32;
}

int largestBlockKb(quint8 version) { return version >= kVersion4 ? 32 : 4; }

// The bytes of a header that a fresh file starts from: the version and
// sort order; the rest of it the writer sets.
QByteArray freshHeader(int size, quint8 fileType, quint8 version) {
  QByteArray h(size, '\0');
  putLe16(h.data() + 0x12, quint16(fileType == kPrimaryIndex ? 17 : 12));
  h[0x29] = char(kSortOrder);
  h[0x39] = char(version);
  return h;
}

// A template grown or cut to `size` bytes.
QByteArray fromTemplate(const QByteArray& templateBytes, int size) {
  QByteArray h = templateBytes.left(size);
  if (h.size() < size) h.append(QByteArray(size - h.size(), '\0'));
  return h;
}

bool templateEncrypted(const QByteArray& header) {
  if (header.size() < kCommonHeaderSize) return false;
  const quint32 first = le32(header.constData() + 0x25);
  return first != 0 && first != kNoEncryption;
}

// The counts (0x00..0x57) that tables and indexes share.
void putCommonHeader(char* h, const Header& s, int fieldCount, int keyFields) {
  putLe16(h + 0x00, quint16(s.recordSize));
  putLe16(h + 0x02, quint16(s.headerSize));
  h[0x05] = char(s.blockSize / 1024);
  putLe32(h + 0x06, quint32(s.records));
  putLe16(h + 0x0A, quint16(s.fileBlocks));
  putLe16(h + 0x0C, quint16(s.fileBlocks));
  putLe16(h + 0x0E, quint16(s.fileBlocks > 0 ? 1 : 0));
  putLe16(h + 0x10, quint16(s.fileBlocks));
  putLe16(h + 0x1E, quint16(s.indexRoot));
  h[0x20] = char(s.indexLevels);
  putLe16(h + 0x21, quint16(fieldCount));
  putLe16(h + 0x23, quint16(keyFields));
  putLe16(h + 0x3A, quint16(s.fileBlocks));
  putLe32(h + 0x49, quint32(s.autoIncrement));
}

// What follows a template's field numbers: the sort order's name and, for
// a named secondary index, its name. Empty for a header that has none.
QByteArray templateTail(const QByteArray& h) {
  if (h.size() < kDataHeaderEnd) return {};
  const quint8 version = quint8(h[0x39]);
  if (!hasDataHeader(version)) return {};
  const int fields = le16(h.constData() + 0x21);
  const quint8 fileType = quint8(h[0x04]);
  const bool indexFile = fileType == kPrimaryIndex || fileType == 4 || fileType == 7;
  if (indexFile) return {};
  int pos = kDataHeaderEnd + fields * 2 + 4 + 4 * fields + tableNameLength(version);
  for (int i = 0; i < fields && pos >= 0; ++i) {
    const qsizetype stop = h.indexOf('\0', pos);
    pos = stop < 0 ? -1 : int(stop) + 1;
  }
  if (pos < 0) return {};
  pos += fields * 2;
  int end = int(h.size());
  while (end > pos && h[end - 1] == '\0') --end;
  return end > pos ? h.mid(pos, end - pos) : QByteArray();
}

// The table name a template holds (the name the file was made with).
QByteArray templateTableName(const QByteArray& h, bool indexFile) {
  if (h.size() < kCommonHeaderSize) return {};
  const quint8 version = quint8(h[0x39]);
  const int fields = le16(h.constData() + 0x21);
  const int start = indexFile || !hasDataHeader(version) ? kCommonHeaderSize : kDataHeaderEnd;
  const int pos = start + fields * 2 + 4 + (indexFile ? 0 : 4 * fields);
  if (pos >= h.size()) return {};
  const QByteArray name = h.mid(pos, tableNameLength(version));
  const qsizetype stop = name.indexOf('\0');
  return stop < 0 ? name : name.left(stop);
}

}  // namespace writer

using namespace writer;

int TableWriter::Impl::neededHeaderSize() const {
  int names = 0;
  for (const FieldDef& f : def.fields) names += int(codePage->encode(f.name).size()) + 1;
  const bool dataHeader = hasDataHeader(version);
  const int fixed = dataHeader ? kDataHeaderEnd : kCommonHeaderSize;
  const int fields = int(def.fields.size());
  // What tableHeader() lays out, to the byte, so that a template's header
  // as small as a 3.0 table's keeps its size: the field list, the pointers,
  // the table's and the fields' names and, from 4.x on, the field numbers
  // and the sort order's name. A fresh header names "ascii".
  const QByteArray tail =
      options.headerTemplate.isEmpty() ? QByteArray("ascii") : templateTail(options.headerTemplate);
  return fixed + fields * (2 + 4) + 4 + tableNameLength(version) + names +
         (dataHeader ? fields * 2 + int(tail.size()) + 3 : 0);
}

QByteArray TableWriter::Impl::tableHeader() const {
  const bool fresh = options.headerTemplate.isEmpty();
  QByteArray h = fresh ? freshHeader(stats.headerSize, fileType, version)
                       : fromTemplate(options.headerTemplate, stats.headerSize);
  char* p = h.data();
  // What lies past the fixed part is laid out afresh.
  const int fixed = hasDataHeader(version) ? kDataHeaderEnd : kCommonHeaderSize;
  std::memset(p + fixed, 0, size_t(h.size() - fixed));
  putCommonHeader(p, stats, int(layout.size()), def.keyFields);
  p[0x04] = char(fileType);
  const quint32 key = options.encryptionKey;
  if (hasDataHeader(version)) {
    putLe32(p + 0x25, kNoEncryption);
    putLe32(p + 0x5C, key);
    if (fresh) {
      p[0x2D] = 2;
      p[0x2E] = 1;
      p[0x3E] = 0x1F;
      p[0x3F] = 0x0F;
      p[0x56] = 0x20;
      putLe16(p + 0x58, quint16(version | 0x0100));
      putLe16(p + 0x5A, quint16(version | 0x0100));
      putLe32(p + 0x60, quint32(std::time(nullptr)));
      p[0x6C] = 1;
      p[0x6D] = 1;
    }
    putLe16(p + 0x64, quint16(layout.size() + 1));
    putLe16(p + 0x68, quint16(layout.size()));
    const int named = options.headerCodePage >= 0 ? options.headerCodePage : codePage->number();
    // Roman-8 is named by the sort order, not by a number.
    if (named != kHpRoman8) putLe16(p + 0x6A, quint16(named));
  } else {
    putLe32(p + 0x25, key);
  }
  int pos = fixed;
  for (const Layout& l : layout) {
    p[pos++] = char(l.code);
    p[pos++] = char(l.code == kBcd ? l.decimals : l.size);
  }
  // Pointers nobody reads back: kept from a template of as many fields.
  const int pointers = 4 + 4 * int(layout.size());
  if (!fresh && le16(options.headerTemplate.constData() + 0x21) == layout.size() &&
      options.headerTemplate.size() >= pos + pointers)
    std::memcpy(p + pos, options.headerTemplate.constData() + pos, size_t(pointers));
  pos += pointers;
  QByteArray name = fresh ? codePage->encode(QFileInfo(path).fileName())
                          : templateTableName(options.headerTemplate, false);
  name = name.left(tableNameLength(version) - 1);
  std::memcpy(p + pos, name.constData(), size_t(name.size()));
  pos += tableNameLength(version);
  for (const FieldDef& f : def.fields) {
    // checkWritable ran, and exact names were asked for in create().
    const QByteArray n = codePage->encodeExactly(f.name).value_or(QByteArray());
    std::memcpy(p + pos, n.constData(), size_t(n.size()));
    pos += int(n.size()) + 1;
  }
  if (hasDataHeader(version)) {
    for (int i = 0; i < int(layout.size()); ++i, pos += 2) {
      const int number = i < options.fieldNumbers.size() ? options.fieldNumbers[i] : i + 1;
      putLe16(p + pos, quint16(number));
    }
    const QByteArray tail = fresh ? QByteArray("ascii") : templateTail(options.headerTemplate);
    std::memcpy(p + pos, tail.constData(), size_t(tail.size()));
    pos += int(tail.size()) + 3;
  }
  if (fresh) putLe16(p + 0x51, quint16(pos));
  return h;
}

}  // namespace host::paradox
