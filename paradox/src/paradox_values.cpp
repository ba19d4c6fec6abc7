#include "paradox/paradox_values.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "paradox/code_page.h"
#include "paradox/paradox_format.h"

namespace host::paradox {

namespace {

quint64 bigEndian(const char* p, int n) {
  quint64 v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | quint8(p[i]);
  return v;
}

void putBigEndian(char* p, int n, quint64 v) {
  for (int i = n - 1; i >= 0; --i, v >>= 8) p[i] = char(v);
}

}  // namespace

std::optional<qint16> decodeShort(const char* p) {
  if (allZero(p, 2)) return std::nullopt;
  return qint16(quint16(bigEndian(p, 2) ^ 0x8000));
}

std::optional<qint32> decodeLong(const char* p) {
  if (allZero(p, 4)) return std::nullopt;
  return qint32(quint32(bigEndian(p, 4) ^ 0x80000000u));
}

std::optional<double> decodeNumber(const char* p) {
  if (allZero(p, 8)) return std::nullopt;
  quint64 bits = bigEndian(p, 8);
  bits = (bits & 0x8000000000000000ull) ? bits & 0x7FFFFFFFFFFFFFFFull : ~bits;
  double value;
  std::memcpy(&value, &bits, 8);
  return value;
}

std::optional<bool> decodeLogical(const char* p) {
  if (p[0] == 0) return std::nullopt;
  return (quint8(p[0]) & 0x7F) != 0;
}

std::optional<QDate> decodeDate(const char* p) {
  const auto days = decodeLong(p);
  if (!days || *days <= 0) return std::nullopt;
  return QDate::fromJulianDay(kJulianDayOfDayZero + *days);
}

std::optional<QTime> decodeTime(const char* p) {
  const auto ms = decodeLong(p);
  if (!ms || *ms < 0 || *ms >= kMsPerDay) return std::nullopt;
  return QTime::fromMSecsSinceStartOfDay(*ms);
}

std::optional<QDateTime> decodeTimestamp(const char* p) {
  const auto value = decodeNumber(p);
  if (!value || !std::isfinite(*value) || *value < kMsPerDay || *value > kLatestTimestamp)
    return std::nullopt;
  const auto ms = qint64(std::llround(*value));
  return QDateTime(QDate::fromJulianDay(kJulianDayOfDayZero + ms / kMsPerDay),
                   QTime::fromMSecsSinceStartOfDay(int(ms % kMsPerDay)));
}

std::optional<QString> decodeBcd(const char* p, int decimals) {
  const quint8 lead = quint8(p[0]);
  if (lead == 0) return std::nullopt;
  const bool negative = (lead & 0x80) == 0;
  const quint8 flip = negative ? 0x0F : 0x00;
  QByteArray digits;  // 32 digits, the last `decimals` of them after the point
  bool exact = true;
  for (int i = 0; i < 32; ++i) {
    const quint8 byte = quint8(p[1 + i / 2]);
    const quint8 nibble = ((i % 2 == 0) ? byte >> 4 : byte & 0x0F) ^ flip;
    if (nibble > 9) {
      exact = false;
      break;
    }
    digits.append(char('0' + nibble));
  }
  const int integerDigits = 32 - decimals;
  QString text;
  if (exact) {
    QByteArray whole = digits.left(integerDigits);
    while (whole.size() > 1 && whole.startsWith('0')) whole.remove(0, 1);
    if (whole.isEmpty()) whole = "0";
    text = QString::fromLatin1(whole);
    if (decimals > 0) text += QLatin1Char('.') + QString::fromLatin1(digits.mid(integerDigits));
  } else {
    // Written from a double: the digits we have, rounded to 15 significant.
    digits = digits.leftJustified(32, '0');
    const QString asNumber = QString::fromLatin1(digits.left(integerDigits)) + QLatin1Char('.') +
                             QString::fromLatin1(digits.mid(integerDigits));
    const double value = asNumber.toDouble();
    text = QString::number(
        value, 'f',
        qMax(0, qMin(decimals, 15 - int(std::floor(std::log10(qMax(value, 1e-300)))) - 1)));
    if (text.contains(QLatin1Char('.'))) {
      while (text.endsWith(QLatin1Char('0'))) text.chop(1);
      if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    }
  }
  const bool zero = !text.contains(QRegularExpression(QStringLiteral("[1-9]")));
  if (negative && !zero) text.prepend(QLatin1Char('-'));
  return text;
}

void encodeShort(char* p, qint16 value) { putBigEndian(p, 2, quint16(value) ^ 0x8000); }

void encodeLong(char* p, qint32 value) { putBigEndian(p, 4, quint32(value) ^ 0x80000000u); }

void encodeNumber(char* p, double value) {
  quint64 bits;
  std::memcpy(&bits, &value, 8);
  bits = (bits & 0x8000000000000000ull) ? ~bits : bits | 0x8000000000000000ull;
  putBigEndian(p, 8, bits);
}

void encodeLogical(char* p, bool value) { p[0] = char(value ? 0x81 : 0x80); }

bool encodeDate(char* p, const QDate& value) {
  // An invalid date's Julian day is the lowest qint64: no day to count from.
  if (!value.isValid()) return false;
  const qint64 days = value.toJulianDay() - kJulianDayOfDayZero;
  if (days <= 0 || days > 0x7FFFFFFF) return false;
  encodeLong(p, qint32(days));
  return true;
}

void encodeTime(char* p, const QTime& value) { encodeLong(p, value.msecsSinceStartOfDay()); }

bool encodeTimestamp(char* p, const QDateTime& value) {
  const qint64 days = value.date().toJulianDay() - kJulianDayOfDayZero;
  if (!value.isValid() || days <= 0) return false;
  encodeNumber(p, double(days * kMsPerDay + value.time().msecsSinceStartOfDay()));
  return true;
}

bool encodeBcd(char* p, const QString& text, int decimals) {
  static const QRegularExpression pattern(QStringLiteral("^\\s*([+-]?)(\\d*)(?:\\.(\\d*))?\\s*$"));
  const auto match = pattern.match(text);
  if (!match.hasMatch() || (match.capturedLength(2) == 0 && match.capturedLength(3) == 0))
    return false;
  QString whole = match.captured(2);
  while (whole.startsWith(QLatin1Char('0'))) whole.remove(0, 1);
  QString fraction = match.captured(3);
  if (fraction.size() > decimals) {
    // More decimals than the field keeps: only zeros may go.
    if (fraction.mid(decimals).contains(QRegularExpression(QStringLiteral("[1-9]")))) return false;
    fraction.truncate(decimals);
  }
  fraction = fraction.leftJustified(decimals, QLatin1Char('0'));
  if (whole.size() > 32 - decimals) return false;
  const QString digits = whole.rightJustified(32 - decimals, QLatin1Char('0')) + fraction;
  const bool zero = !digits.contains(QRegularExpression(QStringLiteral("[1-9]")));
  const bool negative = match.captured(1) == QLatin1String("-") && !zero;
  const quint8 flip = negative ? 0x0F : 0x00;
  std::memset(p, 0, 17);
  p[0] = char((negative ? 0x40 : 0xC0) | decimals);
  for (int i = 0; i < 32; ++i) {
    const quint8 nibble = quint8(digits[i].unicode() - '0') ^ flip;
    p[1 + i / 2] = char(quint8(p[1 + i / 2]) | (i % 2 == 0 ? nibble << 4 : nibble));
  }
  return true;
}

QVariant fixedValue(const RawField& f, const char* p, const CodePage& codePage) {
  // QVariant's own constructors: fromValue goes through the type's meta-type.
  auto orNull = [](const auto& v) { return v ? QVariant(*v) : QVariant(); };
  if (isDoubleCode(f.type)) return orNull(decodeNumber(p));
  switch (f.type) {
    case kAlpha: {
      const auto length = std::find(p, p + f.size, '\0') - p;
      return length == 0 ? QVariant() : QVariant(codePage.decode(p, length));
    }
    case kShort: {
      const auto v = decodeShort(p);
      return v ? QVariant(int(*v)) : QVariant();
    }
    case kLong:
    case kAutoInc: {
      const auto v = decodeLong(p);
      return v ? QVariant(int(*v)) : QVariant();
    }
    case kDate:
      return orNull(decodeDate(p));
    case kTime:
      return orNull(decodeTime(p));
    case kTimestamp:
      return orNull(decodeTimestamp(p));
    case kLogical:
      return orNull(decodeLogical(p));
    case kBcd:
      return orNull(decodeBcd(p, f.decimals));
    case kBytes:
      return allZero(p, f.size) ? QVariant() : QVariant(QByteArray(p, f.size));
    default:
      return QVariant();
  }
}

std::optional<QVariant> decodeFixedValue(const RawField& f, const char* p,
                                         const CodePage& codePage) {
  if (isBlobCode(f.type) || !fieldTypeOf(f.type)) return std::nullopt;
  return fixedValue(f, p, codePage);
}

}  // namespace host::paradox
