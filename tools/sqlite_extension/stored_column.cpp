#include "tools/sqlite_extension/stored_column.h"

#include <QtEndian>
#include <cmath>
#include <cstring>

#include "paradox/code_page.h"
#include "paradox/paradox_values.h"

SQLITE_EXTENSION_INIT3

namespace vardeck_sql {

namespace {

using host::paradox::RawField;
using Kind = StoredColumn::Kind;

using host::paradox::allZero;
using host::paradox::kLastDay;
using host::paradox::kLastTimestamp;
using host::paradox::kLatestTimestamp;
using host::paradox::kMsPerDay;
using host::paradox::storedDouble;
using host::paradox::storedLong;
// A timestamp past the last day's end is no timestamp; one beyond 1e17 ms
// (or before day 1) reads as blank, as the engine reads it.

Kind kindOf(quint8 type) {
  namespace px = host::paradox;
  switch (type) {
    case px::kAlpha:
      return Kind::Alpha;
    case px::kShort:
      return Kind::Short;
    case px::kLong:
    case px::kAutoInc:
      return Kind::Long;
    case px::kNumber:
    case px::kMoney:
      return Kind::Real;
    case px::kLogical:
      return Kind::Logical;
    case px::kDate:
      return Kind::Date;
    case px::kTime:
      return Kind::Time;
    case px::kTimestamp:
      return Kind::Timestamp;
    case px::kBytes:
      return Kind::Bytes;
    default:
      return Kind::Engine;
  }
}

void putDigits(char* at, int value, int width) {
  for (int i = width - 1; i >= 0; --i, value /= 10) at[i] = char('0' + value % 10);
}

// Day `day` (1 to kLastDay) as "YYYY-MM-DD" at `at`, in the proleptic
// Gregorian calendar: counted in eras of 400 years from 1 March of year 0,
// so that a leap day ends its year (all in unsigned 32 bits).
void putIsoDate(char* at, qint64 day) {
  const quint32 z = quint32(day) + 305;  // day 1, 0001-01-01, is day 306 from 0000-03-01
  const quint32 era = z / 146097;
  const quint32 dayOfEra = z - era * 146097;
  const quint32 yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const quint32 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const quint32 shifted = (5 * dayOfYear + 2) / 153;  // months from March
  const int dayOfMonth = int(dayOfYear - (153 * shifted + 2) / 5 + 1);
  const int month = int(shifted < 10 ? shifted + 3 : shifted - 9);
  const int year = int(yearOfEra + era * 400) + (month <= 2 ? 1 : 0);
  putDigits(at, year, 4);
  at[4] = '-';
  putDigits(at + 5, month, 2);
  at[7] = '-';
  putDigits(at + 8, dayOfMonth, 2);
}

// Milliseconds from midnight as "HH:MM:SS", with ".zzz" when there are
// milliseconds; answers the characters put.
int putIsoTime(char* at, qint64 ms) {
  putDigits(at, int(ms / 3600000), 2);
  at[2] = ':';
  putDigits(at + 3, int(ms / 60000 % 60), 2);
  at[5] = ':';
  putDigits(at + 6, int(ms / 1000 % 60), 2);
  if (ms % 1000 == 0) return 8;
  at[8] = '.';
  putDigits(at + 9, int(ms % 1000), 3);
  return 12;
}

// Text SQLite is told ends in a NUL is copied with it; given by its length,
// it is copied again for the NUL when a client asks for it as C text.
void resultAscii(sqlite3_context* context, char* text, int length) {
  text[length] = '\0';
  sqlite3_result_text(context, text, -1, SQLITE_TRANSIENT);
}

// Whether every byte below 0x80 is the ASCII character of that code, as
// in most code pages of single bytes (not in Japanese ones, say).
bool keepsAscii(const host::paradox::CodePage& codePage) {
  if (!codePage.singleBytes()) return false;
  for (int code = 1; code < 0x80; ++code) {
    const char byte = char(code);
    const QString text = codePage.decode(&byte, 1);
    if (text.size() != 1 || text[0].unicode() != code) return false;
  }
  return true;
}

bool isAscii(const char* p, qsizetype length) {
  quint64 bits = 0;
  qsizetype i = 0;
  for (; i + 8 <= length; i += 8) {
    quint64 word;
    std::memcpy(&word, p + i, sizeof word);
    bits |= word;
  }
  for (; i < length; ++i) bits |= quint8(p[i]);
  return (bits & 0x8080808080808080ull) == 0;
}

}  // namespace

std::vector<StoredColumn> storedColumns(const host::paradox::Header& header,
                                        const host::paradox::CodePage& codePage) {
  std::vector<StoredColumn> columns;
  const bool ascii = keepsAscii(codePage);
  int offset = 0;
  for (const RawField& field : header.fields) {
    columns.push_back({kindOf(field.type), offset, field.size, ascii});
    offset += field.size;
  }
  return columns;
}

bool resultFromStored(sqlite3_context* context, const StoredColumn& column, const char* record,
                      const host::paradox::CodePage& codePage, QByteArray& text) {
  const char* p = record + column.offset;
  if (column.kind == Kind::Engine) return false;
  if (column.kind == Kind::Alpha) {
    const qsizetype length = qstrnlen(p, uint(column.size));
    if (length == 0) {
      sqlite3_result_null(context);
      return true;
    }
    // ASCII goes from the record as it is where a NUL ends it within the
    // field (see resultAscii), else with one put after it.
    if (column.asciiIsUtf8 && isAscii(p, length)) {
      if (length < column.size) {
        sqlite3_result_text(context, p, -1, SQLITE_TRANSIENT);
      } else {
        text.resize(0);
        text.append(p, length);
        sqlite3_result_text(context, text.constData(), -1, SQLITE_TRANSIENT);
      }
      return true;
    }
    text.resize(0);  // keeps its room, unlike clear()
    codePage.appendUtf8(p, length, text);
    // Alpha text holds no NUL: SQLite, told it ends in one, copies it once.
    sqlite3_result_text(context, text.constData(), -1, SQLITE_TRANSIENT);
    return true;
  }
  // A blank is all zero bytes (a logical's first byte alone).
  if (column.kind == Kind::Logical ? p[0] == 0 : allZero(p, column.size)) {
    sqlite3_result_null(context);
    return true;
  }
  char digits[32];  // room for a timestamp and its NUL
  switch (column.kind) {
    case Kind::Short:
      sqlite3_result_int(context, qint16(qFromBigEndian<quint16>(p) ^ 0x8000u));
      return true;
    case Kind::Long:
      sqlite3_result_int(context, storedLong(p));
      return true;
    case Kind::Real: {
      const double value = storedDouble(p);
      if (!std::isfinite(value)) return false;
      sqlite3_result_double(context, value);
      return true;
    }
    case Kind::Logical: {
      const quint8 byte = quint8(p[0]);
      if (byte != 0x80 && byte != 0x81) return false;
      sqlite3_result_int(context, byte == 0x81 ? 1 : 0);
      return true;
    }
    case Kind::Date: {
      const qint32 day = storedLong(p);
      if (day < -kLastDay || day > kLastDay) return false;
      // Days before year 1 read as blank.
      if (day <= 0) {
        sqlite3_result_null(context);
        return true;
      }
      putIsoDate(digits, day);
      resultAscii(context, digits, 10);
      return true;
    }
    case Kind::Time: {
      const qint32 ms = storedLong(p);
      if (ms < 0 || ms >= kMsPerDay) return false;
      resultAscii(context, digits, putIsoTime(digits, ms));
      return true;
    }
    case Kind::Timestamp: {
      const double value = storedDouble(p);
      if (!std::isfinite(value) || std::fabs(value) >= kLastTimestamp) return false;
      if (value < double(kMsPerDay) || value > kLatestTimestamp) {
        sqlite3_result_null(context);
        return true;
      }
      const qint64 ms = std::llround(value);
      const qint64 day = ms / kMsPerDay;
      // Past 9999 the engine's text is its own; it says so.
      if (day > kLastDay) return false;
      putIsoDate(digits, day);
      digits[10] = 'T';
      resultAscii(context, digits, 11 + putIsoTime(digits + 11, ms % kMsPerDay));
      return true;
    }
    case Kind::Bytes:
      sqlite3_result_blob(context, p, column.size, SQLITE_TRANSIENT);
      return true;
    default:
      return false;
  }
}

}  // namespace vardeck_sql
