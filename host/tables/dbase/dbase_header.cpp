#include "host/tables/dbase/dbase_header.h"

#include <QtEndian>
#include <algorithm>

namespace host::dbase {

namespace {

constexpr int kFixedHeader = 32;
constexpr int kLevel7Header = 68;  // with the language driver's name
constexpr int kDescriptor = 32;
constexpr int kLevel7Descriptor = 48;
constexpr char kDescriptorsEnd = '\x0D';

// Visual FoxPro's field flags.
constexpr quint8 kSystemField = 0x01;
constexpr quint8 kNullable = 0x02;
constexpr quint8 kBinary = 0x04;
constexpr quint8 kAutoIncrement = 0x0C;

Status damaged(const QString& name, const QString& why) {
  return Status::error(Status::Code::Damaged,
                       QStringLiteral("%1 is a dBASE table (.DBF), but %2.").arg(name, why));
}

Flavour flavourOf(quint8 version) {
  if ((version & 0x07) == 0x04) return Flavour::Dbase7;
  switch (version) {
    case 0x30:
    case 0x31:
    case 0x32:
      return Flavour::VisualFoxPro;
    case 0xF5:
    case 0xFB:
      return Flavour::FoxPro;
    default:
      return Flavour::Dbase;
  }
}

bool knownVersion(quint8 version) {
  switch (version) {
    case 0x02:  // FoxBase
    case 0x03:  // dBASE III, IV, V and FoxPro without memos
    case 0x04:  // dBASE 7
    case 0x05:  // dBASE 5
    case 0x30:  // Visual FoxPro
    case 0x31:  // Visual FoxPro with an autoincrement
    case 0x32:  // Visual FoxPro with varchar or varbinary fields
    case 0x43:  // dBASE IV SQL table
    case 0x63:  // dBASE IV SQL system file
    case 0x83:  // dBASE III with a .DBT
    case 0x8B:  // dBASE IV with a .DBT
    case 0x8C:  // dBASE 7 with a .DBT
    case 0xCB:  // dBASE IV SQL table with a .DBT
    case 0xF5:  // FoxPro 2 with an .FPT
    case 0xFB:  // FoxBase with memos
      return true;
    default:
      return false;
  }
}

QByteArray storedName(const char* bytes, int size) {
  const QByteArray raw(bytes, size);
  const qsizetype end = raw.indexOf('\0');
  return (end < 0 ? raw : raw.left(end)).trimmed();
}

// dBASE II: a record count of 16 bits, then up to 32 descriptors of 16
// bytes from byte 8, the records after a header of 521 bytes.
Result<Header> readDbase2Header(const QByteArray& head, qint64 fileSize, const QString& name) {
  constexpr int kDescriptorII = 16;
  constexpr int kHeaderII = 8 + 32 * kDescriptorII + 1;
  if (head.size() < kHeaderII || fileSize < kHeaderII)
    return damaged(name, QStringLiteral("it is shorter than a dBASE II header"));
  const auto* bytes = reinterpret_cast<const uchar*>(head.constData());
  Header header;
  header.version = bytes[0];
  header.claimedRecords = qFromLittleEndian<quint16>(bytes + 1);
  header.recordSize = qFromLittleEndian<quint16>(bytes + 6);
  header.headerSize = kHeaderII;
  if (header.recordSize < 1) return damaged(name, QStringLiteral("its records have no length"));
  int offset = 1;
  for (int at = 8; at + kDescriptorII <= kHeaderII && head[at] != kDescriptorsEnd;
       at += kDescriptorII) {
    Field field;
    field.name = storedName(head.constData() + at, 11);
    field.type = char(bytes[at + 11]);
    field.length = bytes[at + 12];
    field.decimals = bytes[at + 15];
    if (field.length < 1 || field.name.isEmpty())
      return damaged(name, QStringLiteral("its field descriptors do not add up"));
    field.offset = offset;
    offset += field.length;
    if (offset > header.recordSize)
      return damaged(name, QStringLiteral("its fields need more than the %1 bytes a record has")
                               .arg(header.recordSize));
    header.fields.append(field);
  }
  if (header.fields.isEmpty()) return damaged(name, QStringLiteral("it declares no fields"));
  header.records = qMin(header.claimedRecords, (fileSize - header.headerSize) / header.recordSize);
  return header;
}

Result<Header> readLaterHeader(const QByteArray& head, qint64 fileSize, const QString& name);

}  // namespace

Result<Header> readHeader(const QByteArray& head, qint64 fileSize, const QString& name) {
  auto header = readLaterHeader(head, fileSize, name);
  // 0x02 is both dBASE II and FoxBase; only the layout tells them apart.
  if (!header && !head.isEmpty() && quint8(head[0]) == 0x02) {
    if (auto old = readDbase2Header(head, fileSize, name)) return old;
  }
  return header;
}

namespace {

Result<Header> readLaterHeader(const QByteArray& head, qint64 fileSize, const QString& name) {
  if (head.size() < kFixedHeader)
    return damaged(name, QStringLiteral("it is shorter than a header"));
  const auto* bytes = reinterpret_cast<const uchar*>(head.constData());
  Header header;
  header.version = bytes[0];
  if (!knownVersion(header.version))
    return damaged(name, QStringLiteral("its version byte 0x%1 is of no dBASE or FoxPro version")
                             .arg(header.version, 2, 16, QLatin1Char('0')));
  header.flavour = flavourOf(header.version);
  header.claimedRecords = qFromLittleEndian<quint32>(bytes + 4);
  header.headerSize = qFromLittleEndian<quint16>(bytes + 8);
  header.recordSize = qFromLittleEndian<quint16>(bytes + 10);
  header.languageDriver = bytes[29];
  header.hasIndex = (bytes[28] & 0x01) != 0;

  const bool level7 = header.flavour == Flavour::Dbase7;
  const int start = level7 ? kLevel7Header : kFixedHeader;
  const int size = level7 ? kLevel7Descriptor : kDescriptor;
  if (header.headerSize < start + 1 || header.headerSize > head.size() ||
      header.headerSize > fileSize)
    return damaged(
        name,
        QStringLiteral("its header size (%1 bytes) does not fit the file").arg(header.headerSize));
  if (header.recordSize < 1) return damaged(name, QStringLiteral("its records have no length"));

  int offset = 1;  // byte 0 of a record says whether it is deleted
  int nextBit = 0;
  int at = start;
  for (; at + size <= header.headerSize && head[at] != kDescriptorsEnd; at += size) {
    const uchar* descriptor = bytes + at;
    Field field;
    if (level7) {
      field.name = storedName(head.constData() + at, 32);
      field.type = char(descriptor[32]);
      field.length = descriptor[33];
      field.decimals = descriptor[34];
      field.autoIncrement = field.type == '+';
    } else {
      field.name = storedName(head.constData() + at, 11);
      field.type = char(descriptor[11]);
      field.length = descriptor[16];
      field.decimals = descriptor[17];
      // Clipper and FoxPro keep a long text field's high byte in the decimals.
      if (field.type == 'C' && header.flavour != Flavour::VisualFoxPro) {
        field.length += field.decimals * 256;
        field.decimals = 0;
      }
      if (header.flavour == Flavour::VisualFoxPro) {
        const quint8 flags = descriptor[18];
        field.system = (flags & kSystemField) != 0;
        field.binary = (flags & kBinary) != 0;
        field.autoIncrement = (flags & kAutoIncrement) == kAutoIncrement;
        if (!field.system) {
          if (field.type == 'V' || field.type == 'Q') field.lengthBit = nextBit++;
          if (flags & kNullable) field.nullBit = nextBit++;
        }
      }
    }
    if (field.length < 1)
      return damaged(
          name, QStringLiteral("its field %1 has no length").arg(QString::fromLatin1(field.name)));
    field.offset = offset;
    offset += field.length;
    if (offset > header.recordSize)
      return damaged(name, QStringLiteral("its fields need more than the %1 bytes a record has")
                               .arg(header.recordSize));
    if (field.system) {
      if (field.name.compare("_NullFlags", Qt::CaseInsensitive) == 0) {
        header.nullFlagsOffset = field.offset;
        header.nullFlagsLength = field.length;
      }
      continue;
    }
    header.fields.append(field);
  }
  if (at >= header.headerSize || head[at] != kDescriptorsEnd)
    return damaged(name, QStringLiteral("its field descriptors do not end within its header"));
  if (header.fields.isEmpty()) return damaged(name, QStringLiteral("it declares no fields"));
  if (nextBit > header.nullFlagsLength * 8) {
    // Fields that may be NULL with no room to say so: read them as never NULL.
    for (Field& field : header.fields) field.nullBit = field.lengthBit = -1;
  }

  const qint64 room = (fileSize - header.headerSize) / header.recordSize;
  header.records = qMin(header.claimedRecords, room);
  return header;
}

}  // namespace

bool isMemoField(const Field& field, Flavour flavour) {
  return field.type == 'M' || field.type == 'G' || field.type == 'P' ||
         (field.type == 'B' && flavour != Flavour::VisualFoxPro);
}

bool hasMemoFields(const Header& header) {
  return std::any_of(header.fields.begin(), header.fields.end(),
                     [&](const Field& field) { return isMemoField(field, header.flavour); });
}

}  // namespace host::dbase
