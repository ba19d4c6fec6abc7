#include "host/tables/dbase/dbase_values.h"

#include <QDate>
#include <QDateTime>
#include <QtEndian>
#include <cstring>

#include "host/tables/dbase/dbase_memo.h"
#include "paradox/code_page.h"
#include "paradox/foreign_table.h"

namespace host::dbase {

namespace {

constexpr int kMsPerDay = 86400000;
constexpr qint64 kLastJulianDay = 5373484;  // 31 December 9999

QVariant unreadable(const QString& reason) { return QVariant::fromValue(UnreadableValue{reason}); }

bool blank(const QByteArray& text) {
  for (const char c : text)
    if (c != ' ' && c != '\0') return false;
  return true;
}

// dBASE 7 keeps its integers big-endian with the sign bit flipped, so that
// their bytes sort as their values.
qint32 level7Integer(const uchar* bytes) {
  return qint32(qFromBigEndian<quint32>(bytes) ^ 0x80000000U);
}

// Decimal text as stored in an N field ("  -12.50", " .5"), or nothing when
// it is no number.
std::optional<QString> decimalText(const QByteArray& stored) {
  QByteArray text = stored.trimmed();
  bool digits = false, point = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else if (!((c == '-' || c == '+') && i == 0)) {
      return std::nullopt;
    }
  }
  if (!digits) return std::nullopt;
  if (text.startsWith('+')) text.remove(0, 1);
  const qsizetype dot = text.indexOf('.');
  if (dot == 0 || (dot == 1 && text[0] == '-')) text.insert(dot, '0');
  if (text.endsWith('.')) text.chop(1);
  return QString::fromLatin1(text);
}

QVariant dateOf(const QByteArray& stored) {
  if (blank(stored) || stored == "00000000") return {};
  const QDate date = QDate::fromString(QString::fromLatin1(stored), QStringLiteral("yyyyMMdd"));
  if (!date.isValid())
    return unreadable(QStringLiteral("\"%1\" is no date").arg(QString::fromLatin1(stored)));
  return date;
}

QVariant timestampOf(qint64 julianDay, qint64 ms) {
  if (julianDay == 0 && ms == 0) return {};
  if (julianDay < 1 || julianDay > kLastJulianDay || ms < 0 || ms >= kMsPerDay)
    return unreadable(QStringLiteral("day %1 at %2 ms is no date and time").arg(julianDay).arg(ms));
  return QDateTime(QDate::fromJulianDay(julianDay), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

}  // namespace

FieldDef fieldDefOf(const Field& field, Flavour flavour, const paradox::CodePage& codePage) {
  FieldDef def{codePage.decode(field.name), FieldType::Alpha, 0};
  const bool fox = flavour == Flavour::VisualFoxPro;
  switch (field.type) {
    case 'C':
    case 'V':
      def.type = field.binary ? FieldType::Bytes : FieldType::Alpha;
      def.width = field.length;
      break;
    case 'Q':
      def.type = FieldType::Bytes;
      def.width = field.length;
      break;
    case 'N':
      if (field.decimals == 0 && field.length <= 9) {
        def.type = FieldType::Long;
      } else {
        def.type = FieldType::Bcd;
        def.width = field.decimals;
      }
      break;
    case 'F':
    case 'O':
      def.type = FieldType::Number;
      break;
    case 'B':
      def.type = fox ? FieldType::Number : FieldType::Binary;
      break;
    case 'I':
      def.type = FieldType::Long;
      break;
    case '+':
      def.type = FieldType::AutoInc;
      break;
    case 'Y':
      def.type = FieldType::Money;
      break;
    case 'L':
      def.type = FieldType::Logical;
      break;
    case 'D':
      def.type = FieldType::Date;
      break;
    case 'T':
    case '@':
      def.type = FieldType::Timestamp;
      break;
    case 'M':
      def.type = field.binary ? FieldType::Binary : FieldType::Memo;
      break;
    case 'G':
      def.type = FieldType::Ole;
      break;
    case 'P':
      def.type = FieldType::Graphic;
      break;
    default:  // a type of no version described: its bytes as stored
      def.type = FieldType::Bytes;
      def.width = field.length;
      break;
  }
  return def;
}

RecordDecoder::RecordDecoder(const Header& header, const paradox::CodePage& codePage,
                             MemoFile* memo, QString memoMissing)
    : m_header(header), m_codePage(codePage), m_memo(memo), m_memoMissing(std::move(memoMissing)) {}

bool RecordDecoder::nullFlag(const char* record, int bit) const {
  if (bit < 0 || m_header.nullFlagsOffset < 0) return false;
  const char flags = record[m_header.nullFlagsOffset + bit / 8];
  return (quint8(flags) >> (bit % 8) & 1) != 0;
}

QVariant RecordDecoder::value(const Field& field, const char* record) const {
  if (nullFlag(record, field.nullBit)) return {};
  const char* bytes = record + field.offset;
  const auto* raw = reinterpret_cast<const uchar*>(bytes);
  const QByteArray stored(bytes, field.length);
  const bool fox = m_header.flavour == Flavour::VisualFoxPro;
  const bool level7 = m_header.flavour == Flavour::Dbase7;
  switch (field.type) {
    case 'C':
    case 'V':
    case 'Q': {
      int length = field.length;
      if (field.type != 'C' && nullFlag(record, field.lengthBit))
        length = qMin(int(raw[field.length - 1]), field.length - 1);
      if (field.binary || field.type == 'Q') return QByteArray(bytes, length);
      QByteArray text(bytes, length);
      while (text.endsWith(' ') || text.endsWith('\0')) text.chop(1);
      if (text.isEmpty()) return {};
      return m_codePage.decode(text);
    }
    case 'N':
    case 'F': {
      // Writers of map attribute tables fill a NULL number with '*'; dBASE II
      // left a lone point in an empty one.
      if (blank(stored) || stored.count('*') == stored.size() || stored.trimmed() == ".") return {};
      const std::optional<QString> text = decimalText(stored);
      if (!text)
        return unreadable(
            QStringLiteral("\"%1\" is no number").arg(QString::fromLatin1(stored.trimmed())));
      if (field.type == 'F') return text->toDouble();
      if (field.decimals == 0 && field.length <= 9) return text->toInt();
      return *text;
    }
    case 'B':
      if (fox) {
        if (field.length != 8) return unreadable(QStringLiteral("a double needs 8 bytes"));
        double number = 0;
        std::memcpy(&number, bytes, 8);
        return qFromLittleEndian(number);
      }
      return memoValue(field, record);
    case 'O': {
      if (field.length != 8) return unreadable(QStringLiteral("a double needs 8 bytes"));
      // Level 7 keeps doubles so that their bytes sort: big-endian, the sign
      // bit flipped for a positive number and every bit for a negative one.
      quint64 bits = qFromBigEndian<quint64>(raw);
      bits = (bits & 0x8000000000000000ULL) ? bits ^ 0x8000000000000000ULL : ~bits;
      double number = 0;
      std::memcpy(&number, &bits, 8);
      return number;
    }
    case 'I':
    case '+':
      if (field.length != 4) return unreadable(QStringLiteral("an integer needs 4 bytes"));
      if (level7) return level7Integer(raw);
      return qFromLittleEndian<qint32>(raw);
    case 'Y':
      if (field.length != 8) return unreadable(QStringLiteral("currency needs 8 bytes"));
      return double(qFromLittleEndian<qint64>(raw)) / 10000.0;
    case 'L':
      switch (bytes[0]) {
        case 'T':
        case 't':
        case 'Y':
        case 'y':
          return true;
        case 'F':
        case 'f':
        case 'N':
        case 'n':
          return false;
        case '?':
        case ' ':
        case '\0':
          return {};
        default:
          return unreadable(
              QStringLiteral("\"%1\" is no logical value").arg(QString::fromLatin1(bytes, 1)));
      }
    case 'D':
      return dateOf(stored);
    case 'T':
      if (field.length != 8) return unreadable(QStringLiteral("a date and time needs 8 bytes"));
      return timestampOf(qFromLittleEndian<qint32>(raw), qFromLittleEndian<qint32>(raw + 4));
    case '@': {
      if (field.length != 8) return unreadable(QStringLiteral("a timestamp needs 8 bytes"));
      // Two longs, the day (Julian) and the milliseconds, as level 7 keeps them.
      const quint32 day = qFromBigEndian<quint32>(raw) & 0x7FFFFFFFU;
      const quint32 ms = qFromBigEndian<quint32>(raw + 4) & 0x7FFFFFFFU;
      return timestampOf(day, ms);
    }
    case 'M':
    case 'G':
    case 'P':
      return memoValue(field, record);
    default:
      return stored;
  }
}

Result<std::optional<QByteArray>> RecordDecoder::storedMemo(const Field& field,
                                                            const char* record) const {
  const char* bytes = record + field.offset;
  quint32 block = 0;
  if (field.length == 4) {
    block = qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(bytes));
  } else {
    const QByteArray text = QByteArray(bytes, field.length).trimmed();
    if (text.isEmpty()) return std::optional<QByteArray>();
    bool ok = false;
    block = text.toUInt(&ok);
    if (!ok)
      return Status::error(
          Status::Code::Damaged,
          QStringLiteral("\"%1\" is no memo block").arg(QString::fromLatin1(text)));
  }
  if (block == 0) return std::optional<QByteArray>();
  if (!m_memo) return Status::error(Status::Code::NotFound, m_memoMissing);
  Result<QByteArray> stored = m_memo->read(block);
  if (!stored) return stored.status();
  return std::optional<QByteArray>(std::move(stored).value());
}

QVariant RecordDecoder::memoValue(const Field& field, const char* record) const {
  auto stored = storedMemo(field, record);
  if (!stored) return unreadable(stored.status().message());
  if (!stored->has_value()) return {};
  QByteArray value = std::move(**stored);
  if (field.type == 'M' && !field.binary) {
    while (value.endsWith('\x1A')) value.chop(1);  // dBASE IV may end a text as III did
    return m_codePage.decode(value);
  }
  return value;
}

}  // namespace host::dbase
