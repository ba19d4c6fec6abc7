#include "paradox/paradox_writer.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>
#include <vector>

#include "paradox/code_page.h"
#include "paradox/paradox_crypt.h"
#include "paradox/paradox_format.h"
#include "paradox/src/paradox_values.h"

namespace host::paradox {

namespace {

constexpr quint8 kVersion7 = 12;
constexpr quint8 kVersion4 = 5;   // the first with the data header and the newer field types
constexpr quint8 kVersion5 = 10;  // the first with Long, Time, Logical, BCD ...
constexpr int kDataHeaderEnd = 0x78;
constexpr int kHeaderUnit = 0x800;
constexpr int kMaxFieldName = 25;
constexpr int kDefaultMemoLeader = 10;
constexpr quint8 kSortOrder = 0x62;
constexpr int kIndexBlockKb = 2;
// A graphic's value in the .MB starts with a tag and the image's length.
constexpr char kGraphicTag[4] = {1, 0, 0, 1};
// The first bytes of a blob file's header block, as every tool writes them.
constexpr unsigned char kBlobHeaderStart[] = {0x00, 0x01, 0x00, 0x01, 0x00, 0x82, 0x73,
                                              0x02, 0x00, 0x29, 0x00, 0x00, 0x10, 0x00,
                                              0x10, 0x00, 0x10, 0x40, 0x00, 0x00, 0x08};

struct Layout {
  quint8 code;
  int size;
  int decimals;
  int offset;
  FieldType type;
};

quint8 codeOf(FieldType type) {
  switch (type) {
    case FieldType::Alpha:
      return kAlpha;
    case FieldType::Number:
      return kNumber;
    case FieldType::Money:
      return kMoney;
    case FieldType::Short:
      return kShort;
    case FieldType::Long:
      return kLong;
    case FieldType::AutoInc:
      return kAutoInc;
    case FieldType::Bcd:
      return kBcd;
    case FieldType::Date:
      return kDate;
    case FieldType::Time:
      return kTime;
    case FieldType::Timestamp:
      return kTimestamp;
    case FieldType::Logical:
      return kLogical;
    case FieldType::Memo:
      return kMemo;
    case FieldType::FormattedMemo:
      return kFormattedMemo;
    case FieldType::Binary:
      return kBinary;
    case FieldType::Graphic:
      return kGraphic;
    case FieldType::Bytes:
      return kBytes;
    case FieldType::Ole:
      return kOle;
  }
  return 0;
}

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

Result<int> sizeOf(const FieldDef& f) {
  auto bad = [&](const QString& why) {
    return Status::error(Status::Code::Unsupported,
                         QStringLiteral("Field %1 (%2) cannot be written: %3.")
                             .arg(f.name, fieldTypeName(f.type), why));
  };
  switch (f.type) {
    case FieldType::Alpha:
    case FieldType::Bytes:
      if (f.width < 1 || f.width > 255) return bad(QStringLiteral("its size must be 1 to 255"));
      return f.width;
    case FieldType::Bcd:
      if (f.width < 0 || f.width > 32) return bad(QStringLiteral("its decimals must be 0 to 32"));
      return kBcdSize;
    case FieldType::Short:
      return 2;
    case FieldType::Long:
    case FieldType::AutoInc:
    case FieldType::Date:
    case FieldType::Time:
      return 4;
    case FieldType::Number:
    case FieldType::Money:
    case FieldType::Timestamp:
      return 8;
    case FieldType::Logical:
      return 1;
    case FieldType::Memo:
    case FieldType::FormattedMemo:
    case FieldType::Binary:
    case FieldType::Ole:
    case FieldType::Graphic: {
      if (f.width < 0 || f.width > 240) return bad(QStringLiteral("its size must be 0 to 240"));
      const int leader = f.width == 0 && f.type == FieldType::Memo ? kDefaultMemoLeader : f.width;
      return leader + kBlobPointerSize;
    }
  }
  return bad(QStringLiteral("unknown type"));
}

void putBlockHeader(char* block, int next, int previous, int rows, int recordSize) {
  putLe16(block, quint16(next));
  putLe16(block + 2, quint16(previous));
  putLe16(block + 4, quint16((rows - 1) * recordSize));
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
  if (header.size() < 0x58) return false;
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
  if (h.size() < 0x58) return {};
  const quint8 version = quint8(h[0x39]);
  const int fields = le16(h.constData() + 0x21);
  const int start = indexFile || !hasDataHeader(version) ? 0x58 : kDataHeaderEnd;
  const int pos = start + fields * 2 + 4 + (indexFile ? 0 : 4 * fields);
  if (pos >= h.size()) return {};
  const QByteArray name = h.mid(pos, tableNameLength(version));
  const qsizetype stop = name.indexOf('\0');
  return stop < 0 ? name : name.left(stop);
}

Status lacks(const CodePage& codePage, const QString& name, QChar missing) {
  return Status::error(Status::Code::Invalid,
                       QStringLiteral("The value for %1 holds \"%2\" (U+%3), which code page %4 "
                                      "does not have.")
                           .arg(name, QString(missing))
                           .arg(missing.unicode(), 4, 16, QLatin1Char('0'))
                           .arg(codePage.number()));
}

// A value of a field that lives in the record, never NULL.
Status encodeScalar(const Layout& l, const QVariant& v, char* p, const CodePage& codePage,
                    const QString& name, qint32& autoValue) {
  auto invalid = [&](const QString& why) {
    return Status::error(Status::Code::Invalid,
                         QStringLiteral("The value for %1 %2.").arg(name, why));
  };
  bool ok = true;
  if (v.metaType() == QMetaType::fromType<StoredBytes>()) {
    const QByteArray& bytes = v.value<StoredBytes>().bytes;
    if (bytes.size() != l.size || l.type == FieldType::Alpha)
      return invalid(QStringLiteral("was stored for a field of another size"));
    std::memcpy(p, bytes.constData(), size_t(bytes.size()));
    if (l.type == FieldType::AutoInc) {
      if (const auto n = decodeLong(p)) autoValue = *n;
    }
    return Status::ok();
  }
  switch (l.type) {
    case FieldType::Alpha: {
      QByteArray text;
      if (v.typeId() == QMetaType::QByteArray) {
        text = v.toByteArray();
      } else {
        QChar missing;
        const auto exact = codePage.encodeExactly(v.toString(), &missing);
        if (!exact) return lacks(codePage, name, missing);
        text = *exact;
      }
      if (text.size() > l.size)
        return Status::error(Status::Code::TooLong,
                             QStringLiteral("The value for %1 is longer than its %2 characters.")
                                 .arg(name)
                                 .arg(l.size));
      std::memcpy(p, text.constData(), size_t(text.size()));
      break;
    }
    case FieldType::Number:
    case FieldType::Money: {
      const double d = v.toDouble(&ok);
      if (!ok) return invalid(QStringLiteral("is not a number"));
      encodeNumber(p, d);
      break;
    }
    case FieldType::Short: {
      const int n = v.toInt(&ok);
      if (!ok || n < -32767 || n > 32767) return invalid(QStringLiteral("is not a short number"));
      encodeShort(p, qint16(n));
      break;
    }
    case FieldType::Long:
    case FieldType::AutoInc: {
      const qlonglong n = v.toLongLong(&ok);
      if (!ok || n < -2147483647ll || n > 2147483647ll)
        return invalid(QStringLiteral("is not a long number"));
      encodeLong(p, qint32(n));
      autoValue = qint32(n);
      break;
    }
    case FieldType::Bcd:
      if (!encodeBcd(p, v.toString(), l.decimals))
        return invalid(QStringLiteral("is not a number that fits %1 decimals").arg(l.decimals));
      break;
    case FieldType::Date:
      if (!encodeDate(p, v.toDate())) return invalid(QStringLiteral("is not a date"));
      break;
    case FieldType::Time: {
      const QTime t = v.toTime();
      if (!t.isValid()) return invalid(QStringLiteral("is not a time"));
      encodeTime(p, t);
      break;
    }
    case FieldType::Timestamp:
      if (!encodeTimestamp(p, v.toDateTime())) return invalid(QStringLiteral("is not a timestamp"));
      break;
    case FieldType::Logical:
      encodeLogical(p, v.toBool());
      break;
    case FieldType::Bytes: {
      const QByteArray bytes = v.toByteArray();
      if (bytes.size() > l.size)
        return Status::error(
            Status::Code::TooLong,
            QStringLiteral("The value for %1 is longer than its %2 bytes.").arg(name).arg(l.size));
      std::memcpy(p, bytes.constData(), size_t(bytes.size()));
      break;
    }
    case FieldType::Memo:
    case FieldType::FormattedMemo:
    case FieldType::Binary:
    case FieldType::Ole:
    case FieldType::Graphic:
      break;
  }
  return Status::ok();
}

}  // namespace

quint8 versionOfLevel(const QString& level) {
  if (level == QLatin1String("3.0")) return 3;
  if (level == QLatin1String("3.5")) return 4;
  if (level == QLatin1String("4.x")) return 9;
  if (level == QLatin1String("5.x")) return 11;
  return kVersion7;
}

Status checkWritable(const TableDef& def, quint8 version) {
  if (versionName(version).isEmpty())
    return Status::error(
        Status::Code::Unsupported,
        QStringLiteral("%1 cannot be written at file version %2.").arg(def.name).arg(version));
  if (def.fields.isEmpty())
    return Status::error(Status::Code::Invalid, QStringLiteral("%1 has no fields.").arg(def.name));
  if (def.keyFields < 0 || def.keyFields > def.fields.size())
    return Status::error(Status::Code::Invalid,
                         QStringLiteral("%1 has more key fields than fields.").arg(def.name));
  QSet<QString> names;
  int recordSize = 0;
  for (int i = 0; i < def.fields.size(); ++i) {
    const FieldDef& f = def.fields[i];
    if (f.name.trimmed().isEmpty() || f.name.size() > kMaxFieldName)
      return Status::error(Status::Code::Invalid,
                           QStringLiteral("Field %1 needs a name of 1 to %2 characters.")
                               .arg(i + 1)
                               .arg(kMaxFieldName));
    if (names.contains(f.name.toLower()))
      return Status::error(Status::Code::Invalid,
                           QStringLiteral("The field name %1 is used twice.").arg(f.name));
    names.insert(f.name.toLower());
    if (i < def.keyFields && isBlobType(f.type))
      return Status::error(Status::Code::Unsupported,
                           QStringLiteral("Field %1 (%2) cannot be part of the key.")
                               .arg(f.name, fieldTypeName(f.type)));
    if (firstVersionOf(f.type) > version)
      return Status::error(Status::Code::Unsupported,
                           QStringLiteral("Field %1 (%2) cannot be kept in a table of level %3.")
                               .arg(f.name, fieldTypeName(f.type), versionName(version)));
    auto size = sizeOf(f);
    if (!size) return size.status();
    recordSize += *size;
  }
  if (recordSize > largestBlockKb(version) * 1024 - kBlockHeaderSize)
    return Status::error(Status::Code::Unsupported,
                         QStringLiteral("The rows of %1 are too wide.").arg(def.name));
  return Status::ok();
}

// A graphic as the .MB keeps it: after a tag and the image's length.
QByteArray taggedGraphic(const QByteArray& image) {
  char head[8];
  std::memcpy(head, kGraphicTag, 4);
  putLe32(head + 4, quint32(image.size()));
  return QByteArray(head, 8) + image;
}

// A blob value's bytes: a memo given as text in the code page.
Result<QByteArray> blobValueBytes(FieldType type, const QVariant& v, const CodePage& codePage,
                                  const QString& name) {
  if (type != FieldType::Memo || v.typeId() == QMetaType::QByteArray) return v.toByteArray();
  QChar missing;
  const auto exact = codePage.encodeExactly(v.toString(), &missing);
  if (!exact) return lacks(codePage, name, missing);
  return *exact;
}

// Puts the start of a blob's bytes and their length in its field; true when
// that is the whole value, which then needs nothing in the .MB.
bool putBlobLeader(const Layout& l, const QByteArray& bytes, char* field) {
  const int leader = l.size - kBlobPointerSize;
  std::memcpy(field, bytes.constData(), size_t(qMin<qsizetype>(leader, bytes.size())));
  putLe32(field + leader + 4, quint32(bytes.size()));
  return l.type != FieldType::Graphic && bytes.size() <= leader;
}

struct TableWriter::Impl {
  QString path;
  QString blobPath;
  QString indexPath;
  TableDef def;
  WriteOptions options;
  quint8 version = kVersion7;
  quint8 fileType = kUnkeyedTable;
  std::unique_ptr<CodePage> codePage;
  std::vector<Layout> layout;
  Header stats;
  int keySize = 0;
  int perBlock = 0;
  QFile table;
  QFile blobs;
  bool hasBlobs = false;
  int blobBlocks = 0;
  QByteArray block;
  QByteArray pending;  // the last full block, written when the next one starts
  int rowsInBlock = 0;
  QByteArray lastKey;
  struct IndexEntry {
    QByteArray key;
    int block;
    int rows;
  };
  std::vector<IndexEntry> leaves;
  QStringList leftOut;  // of the row encoded last
  bool finished = false;

  // The files are opened unbuffered (the writer gathers whole blocks), so
  // the call that failed was the system's, and its errno says why ("No space
  // left on device"), where Qt's own text says "Unknown error".
  Status ioError(const QFile& file) const {
    const int why = errno;
    return Status::error(
        Status::Code::IoError,
        QStringLiteral("%1 cannot be written: %2.")
            .arg(file.fileName(),
                 why != 0 ? QString::fromLocal8Bit(std::strerror(why)) : file.errorString()));
  }

  int neededHeaderSize() const;
  QByteArray tableHeader() const;
  Status writeBlock();
  Status writePending();
  Result<QByteArray> encode(const QVariantList& row);
  Status putBlob(const Layout& l, const QByteArray& bytes, char* field, const QString& name);
  Status writeIndex();
  void removeFiles() {
    table.close();
    blobs.close();
    QFile::remove(path);
    if (hasBlobs) QFile::remove(blobPath);
    if (def.keyFields > 0) QFile::remove(indexPath);
  }
};

int TableWriter::Impl::neededHeaderSize() const {
  int names = 0;
  for (const FieldDef& f : def.fields) names += int(codePage->encode(f.name).size()) + 1;
  const int fixed = hasDataHeader(version) ? kDataHeaderEnd : 0x58;
  const int fields = int(def.fields.size());
  return fixed + fields * (2 + 4 + 2) + 4 + tableNameLength(version) + names +
         int(templateTail(options.headerTemplate).size()) + 8;
}

QByteArray TableWriter::Impl::tableHeader() const {
  const bool fresh = options.headerTemplate.isEmpty();
  QByteArray h = fresh ? freshHeader(stats.headerSize, fileType, version)
                       : fromTemplate(options.headerTemplate, stats.headerSize);
  char* p = h.data();
  // What lies past the fixed part is laid out afresh.
  const int fixed = hasDataHeader(version) ? kDataHeaderEnd : 0x58;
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
    // Roman-8 is named by the sort order, not by a number.
    if (codePage->number() != kHpRoman8) putLe16(p + 0x6A, quint16(codePage->number()));
  } else {
    putLe32(p + 0x25, key);
  }
  int pos = fixed;
  for (const Layout& l : layout) {
    p[pos++] = char(l.code);
    p[pos++] = char(l.code == kBcd ? l.decimals : l.size);
  }
  pos += 4 + 4 * int(layout.size());  // pointers nobody reads back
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

Status TableWriter::Impl::writeBlock() {
  if (rowsInBlock == 0) return Status::ok();
  const int number = stats.fileBlocks + 1;
  putBlockHeader(block.data(), 0, number - 1, rowsInBlock, stats.recordSize);
  if (def.keyFields > 0)
    leaves.push_back({block.mid(kBlockHeaderSize, keySize), number, rowsInBlock});
  // A block is written once the next one exists, so that it can point to it.
  if (!pending.isEmpty()) {
    putLe16(pending.data(), quint16(number));
    if (Status s = writePending(); !s) return s;
  }
  pending = block;
  stats.fileBlocks = number;
  rowsInBlock = 0;
  block.fill('\0');
  return Status::ok();
}

Status TableWriter::Impl::writePending() {
  const int number = stats.fileBlocks;
  if (options.encryptionKey != 0)
    encryptTableBlock(pending.data(), stats.blockSize, options.encryptionKey, number);
  if (!table.seek(stats.headerSize + qint64(number - 1) * stats.blockSize) ||
      table.write(pending) != pending.size())
    return ioError(table);
  pending.clear();
  return Status::ok();
}

Status TableWriter::Impl::putBlob(const Layout& l, const QByteArray& value, char* field,
                                  const QString& name) {
  const int leader = l.size - kBlobPointerSize;
  const QByteArray bytes = l.type == FieldType::Graphic ? taggedGraphic(value) : value;
  const bool inRecord = putBlobLeader(l, bytes, field);
  if (inRecord) return Status::ok();
  char* pointer = field + leader;
  if (bytes.size() > 0x7FFFFFFF - kBlobBlockSize)
    return Status::error(Status::Code::TooLong,
                         QStringLiteral("The value for %1 is too long.").arg(name));
  const int blocks = int((9 + bytes.size() + kBlobBlockSize - 1) / kBlobBlockSize);
  if (blocks > 0xFFFF ||
      (qint64(blobBlocks) + blocks) * kBlobBlockSize > std::min(options.mostBlobBytes,
                                                                kMostBlobFileBytes)) {
    if (options.leaveOutBlobsPastLimit) {
      std::memset(field, 0, size_t(l.size));
      leftOut << name;
      return Status::ok();
    }
    return Status::error(Status::Code::TooLong,
                         QStringLiteral("The value for %1 would take the blob file of %2 past "
                                        "what it can hold (%3 bytes).")
                             .arg(name, def.name)
                             .arg(std::min(options.mostBlobBytes, kMostBlobFileBytes)));
  }
  QByteArray chunk(qsizetype(blocks) * kBlobBlockSize, '\0');
  chunk[0] = 2;
  putLe16(chunk.data() + 1, quint16(blocks));
  putLe32(chunk.data() + 3, quint32(bytes.size()));
  putLe16(chunk.data() + 7, 1);
  std::memcpy(chunk.data() + 9, bytes.constData(), size_t(bytes.size()));
  if (options.encryptionKey != 0)
    encryptBlobChunks(chunk.data(), int(chunk.size()), options.encryptionKey);
  const qint64 at = qint64(blobBlocks) * kBlobBlockSize;
  if (!blobs.seek(at) || blobs.write(chunk) != chunk.size()) return ioError(blobs);
  blobBlocks += blocks;
  putLe32(pointer, quint32(at) | 0xFF);
  putLe16(pointer + 8, 1);
  return Status::ok();
}

Result<QByteArray> TableWriter::Impl::encode(const QVariantList& row) {
  leftOut.clear();
  if (row.size() != int(layout.size()))
    return Status::error(Status::Code::Invalid,
                         QStringLiteral("A row of %1 has %2 values for %3 fields.")
                             .arg(def.name)
                             .arg(row.size())
                             .arg(layout.size()));
  QByteArray record(stats.recordSize, '\0');
  for (size_t i = 0; i < layout.size(); ++i) {
    const Layout& l = layout[i];
    const QVariant& v = row[int(i)];
    const QString& name = def.fields[int(i)].name;
    char* p = record.data() + l.offset;
    if (!v.isValid() || v.isNull()) {
      if (l.type == FieldType::AutoInc) {
        if (stats.autoIncrement == std::numeric_limits<qint32>::max())
          return Status::error(
              Status::Code::TooLong,
              QStringLiteral("%1 has no numbers left for %2.").arg(def.name, name));
        encodeLong(p, ++stats.autoIncrement);
      }
      continue;
    }
    if (isBlobType(l.type)) {
      auto bytes = blobValueBytes(l.type, v, *codePage, name);
      if (!bytes) return bytes.status();
      if (bytes->isEmpty()) continue;
      const Status put = putBlob(l, *bytes, p, name);
      if (!put) return put;
      continue;
    }
    qint32 autoValue = 0;
    const Status put = encodeScalar(l, v, p, *codePage, name, autoValue);
    if (!put) return put;
    if (l.type == FieldType::AutoInc) stats.autoIncrement = qMax(stats.autoIncrement, autoValue);
  }
  return record;
}

Status TableWriter::Impl::writeIndex() {
  // Level 1 lists the data blocks; each level above lists the blocks of the
  // one below, until one block (the root) holds them all. The root is block
  // 1 and the chain runs from the top level down.
  const QByteArray& templateBytes = options.indexHeaderTemplate;
  Header s;
  s.recordSize = keySize + 6;
  s.blockSize = (templateBytes.size() >= 0x58 ? quint8(templateBytes[0x05]) : kIndexBlockKb) * 1024;
  if (s.blockSize == 0) s.blockSize = kIndexBlockKb * 1024;
  while ((s.blockSize - kBlockHeaderSize) / s.recordSize < 2) s.blockSize *= 2;
  const int perIndexBlock = (s.blockSize - kBlockHeaderSize) / s.recordSize;
  std::vector<std::vector<IndexEntry>> levels{leaves};
  while (levels.back().size() > size_t(perIndexBlock)) {
    std::vector<IndexEntry> up;
    const auto& below = levels.back();
    for (size_t i = 0; i < below.size(); i += size_t(perIndexBlock)) {
      int rows = 0;
      for (size_t j = i; j < qMin(below.size(), i + size_t(perIndexBlock)); ++j)
        rows += below[j].rows;
      up.push_back({below[i].key, 0, rows});
    }
    levels.push_back(std::move(up));
  }
  std::reverse(levels.begin(), levels.end());
  // Number the blocks top-down, then point each entry at its child block.
  std::vector<int> firstBlockOfLevel;
  int blockCount = 0;
  for (const auto& level : levels) {
    firstBlockOfLevel.push_back(blockCount + 1);
    blockCount += int((level.size() + size_t(perIndexBlock) - 1) / size_t(perIndexBlock));
  }
  if (levels.empty() || levels.front().empty()) blockCount = 0;
  for (size_t l = 0; l + 1 < levels.size(); ++l)
    for (size_t i = 0; i < levels[l].size(); ++i)
      levels[l][i].block = firstBlockOfLevel[l + 1] + int(i);

  const bool fresh = templateBytes.size() < 0x58;
  const quint8 indexVersion = fresh ? version : quint8(templateBytes[0x39]);
  const int neededHeader = 0x58 + 2 * def.keyFields + 4 + tableNameLength(indexVersion);
  s.headerSize = fresh ? kHeaderUnit : qMax<int>(le16(templateBytes.constData() + 2), neededHeader);
  s.fileBlocks = blockCount;
  s.indexRoot = blockCount > 0 ? 1 : 0;
  s.indexLevels = blockCount > 0 ? int(levels.size()) : 0;
  s.autoIncrement = 1;
  for (const auto& level : levels) s.records += qint64(level.size());
  QByteArray header = fresh ? freshHeader(s.headerSize, kPrimaryIndex, indexVersion)
                            : fromTemplate(templateBytes, s.headerSize);
  std::memset(header.data() + 0x58, 0, size_t(header.size() - 0x58));
  putCommonHeader(header.data(), s, def.keyFields, 0);
  if (fresh) header[0x04] = char(kPrimaryIndex);
  const quint32 key =
      fresh ? options.encryptionKey
            : (templateEncrypted(templateBytes) ? le32(templateBytes.constData() + 0x25) : 0);
  if (fresh || key != 0) putLe32(header.data() + 0x25, key);
  int pos = 0x58;
  for (int i = 0; i < def.keyFields; ++i) {
    header[pos++] = char(layout[size_t(i)].code);
    header[pos++] =
        char(layout[size_t(i)].code == kBcd ? layout[size_t(i)].decimals : layout[size_t(i)].size);
  }
  pos += 4;
  QByteArray name = fresh ? codePage->encode(QFileInfo(indexPath).fileName())
                          : templateTableName(templateBytes, true);
  name = name.left(tableNameLength(indexVersion) - 1);
  std::memcpy(header.data() + pos, name.constData(), size_t(name.size()));
  if (fresh) putLe16(header.data() + 0x51, quint16(pos + tableNameLength(indexVersion)));

  QFile file(indexPath);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered) ||
      file.write(header) != header.size())
    return ioError(file);
  int number = 0;
  for (const auto& level : levels) {
    for (size_t i = 0; i < level.size(); i += size_t(perIndexBlock)) {
      ++number;
      QByteArray b(s.blockSize, '\0');
      const int rows = int(qMin(level.size() - i, size_t(perIndexBlock)));
      putBlockHeader(b.data(), number < blockCount ? number + 1 : 0, number - 1, rows,
                     s.recordSize);
      for (int r = 0; r < rows; ++r) {
        const IndexEntry& e = level[i + size_t(r)];
        char* p = b.data() + kBlockHeaderSize + r * s.recordSize;
        std::memcpy(p, e.key.constData(), size_t(keySize));
        encodeShort(p + keySize, qint16(e.block));
        encodeShort(p + keySize + 2, qint16(qMin(e.rows, 32767)));
        encodeShort(p + keySize + 4, 0);
      }
      if (key != 0) encryptTableBlock(b.data(), s.blockSize, key, number);
      if (file.write(b) != b.size()) return ioError(file);
    }
  }
  if (!file.flush()) return ioError(file);
  return Status::ok();
}

TableWriter::TableWriter(std::unique_ptr<Impl> impl) : m(std::move(impl)) {}

TableWriter::~TableWriter() {
  if (m && !m->finished) m->removeFiles();
}

Result<std::unique_ptr<TableWriter>> TableWriter::create(const QString& path, const TableDef& def,
                                                         const WriteOptions& options) {
  const bool fromTemplateHeader = options.headerTemplate.size() >= 0x58;
  const quint8 version =
      fromTemplateHeader ? quint8(options.headerTemplate[0x39]) : options.version;
  const Status writable = checkWritable(def, version);
  if (!writable) return writable;
  if (QFileInfo::exists(path))
    return Status::error(Status::Code::Invalid, QStringLiteral("%1 exists already.").arg(path));
  auto impl = std::make_unique<Impl>();
  impl->path = path;
  impl->def = def;
  impl->options = options;
  impl->version = version;
  impl->fileType = fromTemplateHeader ? quint8(options.headerTemplate[0x04])
                                      : quint8(def.keyFields > 0 ? kKeyedTable : kUnkeyedTable);
  if (def.keyFields == 0 && impl->fileType == kKeyedTable) impl->fileType = kUnkeyedTable;
  if (def.keyFields > 0 && impl->fileType == kUnkeyedTable) impl->fileType = kKeyedTable;
  impl->codePage = std::make_unique<CodePage>(options.codePage);
  if (!impl->codePage->ok())
    return Status::error(Status::Code::Unsupported,
                         QStringLiteral("Code page %1 is not known here.").arg(options.codePage));
  for (const FieldDef& f : def.fields) {
    QChar missing;
    if (!impl->codePage->encodeExactly(f.name, &missing))
      return lacks(*impl->codePage, f.name, missing);
  }
  int offset = 0;
  for (int i = 0; i < def.fields.size(); ++i) {
    const FieldDef& f = def.fields[i];
    const int size = sizeOf(f).value();
    impl->layout.push_back(
        {codeOf(f.type), size, f.type == FieldType::Bcd ? f.width : 0, offset, f.type});
    offset += size;
    if (i < def.keyFields) impl->keySize += size;
    impl->hasBlobs = impl->hasBlobs || isBlobType(f.type);
  }
  Header& s = impl->stats;
  s.recordSize = offset;
  const int templateKb = fromTemplateHeader ? quint8(options.headerTemplate[0x05]) : 0;
  const int firstKb = templateKb > 0 ? templateKb : (hasDataHeader(version) ? 4 : 2);
  s.blockSize = blockKbFor(offset, firstKb) * 1024;
  impl->perBlock = (s.blockSize - kBlockHeaderSize) / offset;
  const int needed = impl->neededHeaderSize();
  const int templateSize = fromTemplateHeader ? le16(options.headerTemplate.constData() + 2) : 0;
  s.headerSize = needed <= templateSize ? templateSize : (needed / kHeaderUnit + 1) * kHeaderUnit;
  if (fromTemplateHeader) s.autoIncrement = qint32(le32(options.headerTemplate.constData() + 0x49));
  impl->block = QByteArray(s.blockSize, '\0');

  const QFileInfo info(path);
  const QString base = info.absolutePath() + QLatin1Char('/') + info.completeBaseName();
  const bool upper = info.suffix() == info.suffix().toUpper();
  impl->blobPath = base + (upper ? QStringLiteral(".MB") : QStringLiteral(".mb"));
  impl->indexPath = !options.indexPath.isEmpty()
                        ? options.indexPath
                        : base + (upper ? QStringLiteral(".PX") : QStringLiteral(".px"));

  impl->table.setFileName(path);
  if (!impl->table.open(QIODevice::ReadWrite | QIODevice::NewOnly | QIODevice::Unbuffered))
    return impl->ioError(impl->table);
  if (impl->table.write(impl->tableHeader()) != s.headerSize) {
    const Status error = impl->ioError(impl->table);
    impl->removeFiles();
    return error;
  }
  if (impl->hasBlobs) {
    impl->blobs.setFileName(impl->blobPath);
    QByteArray head(kBlobBlockSize, '\0');
    std::memcpy(head.data(), kBlobHeaderStart, sizeof kBlobHeaderStart);
    if (!impl->blobs.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered) ||
        impl->blobs.write(head) != head.size()) {
      const Status error = impl->ioError(impl->blobs);
      impl->removeFiles();
      return error;
    }
    impl->blobBlocks = 1;
  }
  return std::unique_ptr<TableWriter>(new TableWriter(std::move(impl)));
}

Status TableWriter::numberAutoIncrements(QVariantList& row) {
  for (int i = 0; i < row.size() && i < m->def.fields.size(); ++i) {
    if (m->def.fields[i].type != FieldType::AutoInc) continue;
    QVariant& value = row[i];
    if (value.isValid() && !value.isNull()) {
      m->stats.autoIncrement = qMax(m->stats.autoIncrement, qint32(value.toInt()));
      continue;
    }
    if (m->stats.autoIncrement == std::numeric_limits<qint32>::max())
      return Status::error(
          Status::Code::TooLong,
          QStringLiteral("%1 has no numbers left for %2.").arg(m->def.name, m->def.fields[i].name));
    value = ++m->stats.autoIncrement;
  }
  return Status::ok();
}

Status TableWriter::append(const QVariantList& row) {
  if (m->finished)
    return Status::error(Status::Code::Invalid, QStringLiteral("%1 is finished.").arg(m->def.name));
  const qint32 autoBefore = m->stats.autoIncrement;
  const int blobBlocksBefore = m->blobBlocks;
  auto record = m->encode(row);
  if (!record) {
    m->stats.autoIncrement = autoBefore;
    m->blobBlocks = blobBlocksBefore;
    return record.status();
  }
  if (m->def.keyFields > 0) {
    const QByteArray key = record->left(m->keySize);
    if (m->stats.records > 0) {
      const int order = std::memcmp(key.constData(), m->lastKey.constData(), size_t(m->keySize));
      if (order == 0)
        return Status::error(
            Status::Code::KeyViolation,
            QStringLiteral("%1 already holds a row with this key.").arg(m->def.name));
      if (order < 0)
        return Status::error(Status::Code::Invalid,
                             QStringLiteral("Rows of %1 must come in key order.").arg(m->def.name));
    }
    m->lastKey = key;
  }
  if (m->stats.fileBlocks >= 0xFFFF - 1 && m->rowsInBlock == 0)
    return Status::error(Status::Code::TooLong, QStringLiteral("%1 is full.").arg(m->def.name));
  std::memcpy(m->block.data() + kBlockHeaderSize + m->rowsInBlock * m->stats.recordSize,
              record->constData(), size_t(m->stats.recordSize));
  ++m->rowsInBlock;
  ++m->stats.records;
  if (m->rowsInBlock == m->perBlock) return m->writeBlock();
  return Status::ok();
}

int TableWriter::blockOfLastRow() const {
  // A full block is written at once, so the last row is in the last block
  // written when none is being filled.
  return m->rowsInBlock == 0 ? m->stats.fileBlocks : m->stats.fileBlocks + 1;
}

QByteArray TableWriter::keyOfLastRow() const { return m->lastKey; }

const QStringList& TableWriter::leftOutOfLastRow() const { return m->leftOut; }

Status TableWriter::finish() {
  if (m->finished) return Status::ok();
  Status s = m->writeBlock();
  if (s && !m->pending.isEmpty()) s = m->writePending();
  if (s && m->def.keyFields > 0) s = m->writeIndex();
  if (s) {
    if (!m->table.seek(0) || m->table.write(m->tableHeader()) != m->stats.headerSize ||
        !m->table.flush())
      s = m->ioError(m->table);
  }
  if (s && m->hasBlobs && !m->blobs.flush()) s = m->ioError(m->blobs);
  if (!s) {
    m->removeFiles();
    return s;
  }
  m->table.close();
  m->blobs.close();
  m->finished = true;
  return Status::ok();
}

Result<QByteArray> storedKey(const TableDef& def, const QVariantList& row, int fields,
                             int codePageNumber) {
  QByteArray key;
  for (int f = 0; f < fields && f < def.fields.size() && f < row.size(); ++f) {
    auto bytes = storedValue(def.fields[f], row[f], codePageNumber);
    if (!bytes) return bytes.status();
    key += *bytes;
  }
  return key;
}

bool isBlobType(FieldType t) {
  return t == FieldType::Memo || t == FieldType::FormattedMemo || t == FieldType::Binary ||
         t == FieldType::Graphic || t == FieldType::Ole;
}

Result<QByteArray> storedValue(const FieldDef& field, const QVariant& value, int codePageNumber) {
  const CodePage& codePage = sharedCodePage(codePageNumber);
  auto size = sizeOf(field);
  if (!size) return size.status();
  QByteArray bytes(*size, '\0');
  if (!value.isValid() || value.isNull()) return bytes;
  const Layout l{codeOf(field.type), int(bytes.size()),
                 field.type == FieldType::Bcd ? field.width : 0, 0, field.type};
  if (isBlobType(field.type)) {
    auto blob = blobValueBytes(field.type, value, codePage, field.name);
    if (!blob) return blob.status();
    if (blob->isEmpty()) return bytes;
    if (!putBlobLeader(l, *blob, bytes.data()))
      return Status::error(Status::Code::Unsupported,
                           QStringLiteral("The value for %1 needs the blob file.").arg(field.name));
    return bytes;
  }
  qint32 ignored = 0;
  const Status s = encodeScalar(l, value, bytes.data(), codePage, field.name, ignored);
  if (!s) return s;
  return bytes;
}

Status writeTable(const QString& path, const TableDef& def, const QList<QVariantList>& rows,
                  const WriteOptions& options) {
  auto writer = TableWriter::create(path, def, options);
  if (!writer) return writer.status();
  std::vector<int> order(size_t(rows.size()));
  for (int i = 0; i < rows.size(); ++i) order[size_t(i)] = i;
  if (def.keyFields > 0) {
    // Sorted by the stored key bytes, which is the order the index keeps.
    std::vector<QByteArray> keys(size_t(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
      auto key = storedKey(def, rows[i], def.keyFields, options.codePage);
      if (!key) return key.status();
      keys[size_t(i)] = std::move(*key);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return keys[size_t(a)] < keys[size_t(b)]; });
  }
  for (int i : order) {
    const Status s = (*writer)->append(rows[i]);
    if (!s) return s;
  }
  return (*writer)->finish();
}

Result<QByteArray> storedBlob(const FieldDef& field, const QVariant& value, int codePageNumber) {
  if (!isBlobType(field.type) || !value.isValid() || value.isNull()) return QByteArray();
  auto bytes = blobValueBytes(field.type, value, sharedCodePage(codePageNumber), field.name);
  if (!bytes || bytes->isEmpty() || field.type != FieldType::Graphic) return bytes;
  return taggedGraphic(*bytes);
}

}  // namespace host::paradox
