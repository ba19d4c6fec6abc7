#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QtEndian>
#include <cstring>
#include <optional>

namespace host::paradox {

class CodePage;
struct RawField;

// The record encodings of Paradox's fixed-size fields. Numbers are stored
// big-endian with the sign bit flipped, so that bytes sort as values do; all
// zero bytes are a NULL. Dates count days from 1 January of year 1 (day 1),
// times milliseconds from midnight, timestamps milliseconds from day 1.

constexpr qint64 kMsPerDay = 86400000;
// Dates run from 9999 BC to 31 December 9999, on both sides of day 1.
constexpr qint32 kLastDay = 3652059;
// A timestamp's milliseconds lie within as many days on either side.
constexpr double kLastTimestamp = double(kLastDay + 1) * double(kMsPerDay);
constexpr qint64 kJulianDayOfDayZero = 1721425;  // day 1 is 0001-01-01
// The latest timestamp a reader takes, in milliseconds from day 1.
constexpr double kLatestTimestamp = 1e17;

// Whether the `n` stored bytes at `p` are all zero: a blank value. Eight
// bytes at a time, as scans ask it of every value.
inline bool allZero(const char* p, int n) {
  quint64 bits = 0;
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    quint64 word;
    std::memcpy(&word, p + i, sizeof word);
    bits |= word;
  }
  for (; i < n; ++i) bits |= quint8(p[i]);
  return bits == 0;
}

// A stored Long (or date, or time) and a stored Number as values, blank or
// not: the checks and the fast readers test what the bytes hold this way.
inline qint32 storedLong(const char* p) {
  return qint32(qFromBigEndian<quint32>(p) ^ 0x80000000u);
}
inline double storedDouble(const char* p) {
  quint64 bits = qFromBigEndian<quint64>(p);
  bits = (bits & 0x8000000000000000ull) ? bits & 0x7FFFFFFFFFFFFFFFull : ~bits;
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::optional<qint16> decodeShort(const char* p);
std::optional<qint32> decodeLong(const char* p);
std::optional<double> decodeNumber(const char* p);
std::optional<bool> decodeLogical(const char* p);
std::optional<QDate> decodeDate(const char* p);
std::optional<QTime> decodeTime(const char* p);
std::optional<QDateTime> decodeTimestamp(const char* p);
// BCD as exact decimal text with the field's decimals. A value whose digits
// run into nibbles that are no digits was written from a binary double (as
// some tools did): it is rounded to the 15 digits a double holds.
std::optional<QString> decodeBcd(const char* p, int decimals);

// The value of a field of fixed size as the reader gives it: Alpha text
// decoded from `codePage`, numbers, dates ... by the functions above, an
// invalid QVariant for a NULL; nullopt for the blob types, whose values lie
// in the .MB.
std::optional<QVariant> decodeFixedValue(const RawField& field, const char* p,
                                         const CodePage& codePage);
// The same for a field of a known type that is no blob, without the
// optional's moves: a screen of rows decodes hundreds of values.
QVariant fixedValue(const RawField& field, const char* p, const CodePage& codePage);

void encodeShort(char* p, qint16 value);
void encodeLong(char* p, qint32 value);
void encodeNumber(char* p, double value);
void encodeLogical(char* p, bool value);
bool encodeDate(char* p, const QDate& value);  // false for a date before year 1
void encodeTime(char* p, const QTime& value);
bool encodeTimestamp(char* p, const QDateTime& value);
// Text such as "-12.5" or "3"; false when it is not a decimal number or has
// more than 32 digits once padded to `decimals`.
bool encodeBcd(char* p, const QString& text, int decimals);

}  // namespace host::paradox
