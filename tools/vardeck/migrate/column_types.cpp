#include "tools/vardeck/migrate/column_types.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "paradox/foreign_table.h"
#include "paradox/paradox_values.h"

namespace migrate {

namespace {

using host::FieldType;

constexpr qint64 kPostgresEpochJulianDay = 2451545;  // 2000-01-01
constexpr qint64 kMicrosecondsPerDay = 86400LL * 1000 * 1000;
using host::paradox::kJulianDayOfDayZero;
using host::paradox::kLatestTimestamp;
using host::paradox::kMsPerDay;
constexpr int kBcdDigits = 32;
constexpr int kMoneyDigits = 28;
constexpr double kMoneyUnit = 10000.0;  // 10^kMoneyScale
// Money is scaled to whole units in a 64-bit integer: beyond this it is not.
constexpr double kMostExactMoney = 9e14;

template <class T>
void appendBig(QByteArray& out, T value) {
  char bytes[sizeof(T)];
  qToBigEndian(value, bytes);
  out.append(bytes, sizeof(T));
}

// Room for `size` more bytes at the end of `out`, grown once for a field.
char* grow(QByteArray& out, qsizetype size) {
  const qsizetype at = out.size();
  out.resize(at + size);
  return out.data() + at;
}

void appendSized(QByteArray& out, const QByteArray& bytes) {
  char* p = grow(out, 4 + bytes.size());
  qToBigEndian(qint32(bytes.size()), p);
  std::memcpy(p + 4, bytes.constData(), size_t(bytes.size()));
}

template <class T>
void appendSizedNumber(QByteArray& out, T value) {
  char* p = grow(out, 4 + qsizetype(sizeof(T)));
  qToBigEndian(qint32(sizeof(T)), p);
  qToBigEndian(value, p + 4);
}

qint64 microsecondsOf(const QTime& time) { return qint64(time.msecsSinceStartOfDay()) * 1000; }

// numeric's binary form of units / 10^4: with a scale of 4 the last
// base-10000 digit is the whole fraction.
void appendMoney(QByteArray& tuple, qint64 units) {
  static_assert(kMoneyScale == 4);
  const bool negative = units < 0;
  quint64 rest = negative ? 0 - quint64(units) : quint64(units);
  qint16 groups[6];  // least significant first; 9e18 needs five
  int count = 0;
  while (rest) {
    groups[count++] = qint16(rest % 10000);
    rest /= 10000;
  }
  int lowest = 0;
  while (lowest < count && groups[lowest] == 0) ++lowest;
  const int digits = count - lowest;
  appendBig<qint32>(tuple, qint32(8 + 2 * digits));
  appendBig<qint16>(tuple, qint16(digits));
  appendBig<qint16>(tuple, qint16(digits ? count - 2 : 0));
  appendBig<quint16>(tuple, negative && digits ? 0x4000 : 0x0000);
  appendBig<qint16>(tuple, qint16(kMoneyScale));
  for (int g = count - 1; g >= lowest; --g) appendBig<qint16>(tuple, groups[g]);
}

}  // namespace

QString postgresType(const host::FieldDef& field) {
  switch (field.type) {
    case FieldType::Alpha:
    case FieldType::Memo:
      return QStringLiteral("text");
    case FieldType::Number:
      return QStringLiteral("double precision");
    case FieldType::Money:
      return QStringLiteral("numeric(%1,%2)").arg(kMoneyDigits).arg(kMoneyScale);
    case FieldType::Short:
      return QStringLiteral("smallint");
    case FieldType::Long:
    case FieldType::AutoInc:
      return QStringLiteral("integer");
    case FieldType::Bcd:
      return QStringLiteral("numeric(%1,%2)").arg(kBcdDigits).arg(field.width);
    case FieldType::Date:
      return QStringLiteral("date");
    case FieldType::Time:
      return QStringLiteral("time");
    case FieldType::Timestamp:
      return QStringLiteral("timestamp");
    case FieldType::Logical:
      return QStringLiteral("boolean");
    case FieldType::FormattedMemo:
    case FieldType::Binary:
    case FieldType::Graphic:
    case FieldType::Bytes:
    case FieldType::Ole:
      return QStringLiteral("bytea");
  }
  return QStringLiteral("bytea");
}

quint32 typeOid(const host::FieldDef& field) {
  switch (field.type) {
    case FieldType::Alpha:
    case FieldType::Memo:
      return 25;  // text
    case FieldType::Number:
      return 701;  // float8
    case FieldType::Money:
    case FieldType::Bcd:
      return 1700;  // numeric
    case FieldType::Short:
      return 21;  // int2
    case FieldType::Long:
    case FieldType::AutoInc:
      return 23;  // int4
    case FieldType::Date:
      return 1082;
    case FieldType::Time:
      return 1083;
    case FieldType::Timestamp:
      return 1114;
    case FieldType::Logical:
      return 16;  // bool
    case FieldType::FormattedMemo:
    case FieldType::Binary:
    case FieldType::Graphic:
    case FieldType::Bytes:
    case FieldType::Ole:
      return 17;  // bytea
  }
  return 17;
}

bool numericBinary(const QString& text, int scale, QByteArray& out) {
  QString digits = text.trimmed();
  bool negative = false;
  if (digits.startsWith(QLatin1Char('-')) || digits.startsWith(QLatin1Char('+'))) {
    negative = digits.front() == QLatin1Char('-');
    digits.remove(0, 1);
  }
  QString whole = digits.section(QLatin1Char('.'), 0, 0);
  QString fraction = digits.section(QLatin1Char('.'), 1);
  if (digits.count(QLatin1Char('.')) > 1 || (whole.isEmpty() && fraction.isEmpty())) return false;
  for (const QString* part : {&whole, &fraction}) {
    for (QChar c : *part) {
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    }
  }
  if (fraction.size() > scale) return false;  // the caller rounds first
  fraction = fraction.leftJustified(scale, QLatin1Char('0'));
  // Base-10000 groups aligned on the point.
  while (whole.size() % 4) whole.prepend(QLatin1Char('0'));
  QString tail = fraction;
  while (tail.size() % 4) tail.append(QLatin1Char('0'));
  QList<qint16> groups;
  for (int i = 0; i < whole.size(); i += 4) groups << qint16(whole.mid(i, 4).toInt());
  for (int i = 0; i < tail.size(); i += 4) groups << qint16(tail.mid(i, 4).toInt());
  int weight = int(whole.size() / 4) - 1;
  while (!groups.isEmpty() && groups.front() == 0) {
    groups.removeFirst();
    --weight;
  }
  while (!groups.isEmpty() && groups.back() == 0) groups.removeLast();
  if (groups.isEmpty()) {
    weight = 0;
    negative = false;
  }
  appendBig<qint16>(out, qint16(groups.size()));
  appendBig<qint16>(out, qint16(weight));
  appendBig<quint16>(out, negative ? 0x4000 : 0x0000);
  appendBig<qint16>(out, qint16(scale));
  for (qint16 g : groups) appendBig<qint16>(out, g);
  return true;
}

RowEncoder::RowEncoder(const host::TableDef& def, const QList<host::paradox::RawField>& fields,
                       int codePage)
    : m_def(def),
      m_fields(fields),
      m_codePage(std::make_unique<host::paradox::CodePage>(codePage)) {}

RowEncoder::~RowEncoder() = default;

void RowEncoder::appendText(const QByteArray& stored, QByteArray& tuple) {
  appendSized(tuple, m_codePage->decode(stored).toUtf8());
}

bool RowEncoder::append(const QVariantList& row, QByteArray& tuple, QString* why) {
  for (int f = 0; f < m_def.fields.size(); ++f) {
    const host::FieldDef& field = m_def.fields[f];
    const QVariant& value = row[f];
    if (host::isUnreadable(value)) {
      *why = QStringLiteral("%1: %2").arg(field.name, value.value<host::UnreadableValue>().reason);
      return false;
    }
    if (!value.isValid()) {
      appendBig<qint32>(tuple, -1);
    } else if (value.metaType() == QMetaType::fromType<host::paradox::StoredBytes>()) {
      if (!appendStored(f, value.value<host::paradox::StoredBytes>().bytes, tuple, why))
        return false;
    } else if (field.type == FieldType::Alpha || field.type == FieldType::Memo) {
      appendText(value.toByteArray(), tuple);
    } else {
      appendSized(tuple, value.toByteArray());  // the blob types' bytes
    }
  }
  return true;
}

bool RowEncoder::appendStored(int f, const QByteArray& bytes, QByteArray& tuple, QString* why) {
  namespace px = host::paradox;
  const host::FieldDef& field = m_def.fields[f];
  const char* p = bytes.constData();
  auto null = [&] {
    appendBig<qint32>(tuple, -1);
    return true;
  };
  switch (field.type) {
    case FieldType::Number: {
      const auto number = px::decodeNumber(p);
      if (!number) return null();
      quint64 bits = 0;
      std::memcpy(&bits, &*number, sizeof bits);
      appendSizedNumber<quint64>(tuple, bits);
      return true;
    }
    case FieldType::Money: {
      const auto number = px::decodeNumber(p);
      if (!number) return null();
      if (!std::isfinite(*number) || std::fabs(*number) >= kMostExactMoney) {
        *why = QStringLiteral("%1: the money value %2 does not fit numeric(%3,%4)")
                   .arg(field.name)
                   .arg(*number)
                   .arg(kMoneyDigits)
                   .arg(kMoneyScale);
        return false;
      }
      const qint64 units = std::llround(*number * kMoneyUnit);
      if (double(units) / kMoneyUnit != *number) ++m_rounded;
      appendMoney(tuple, units);
      return true;
    }
    case FieldType::Short: {
      const auto number = px::decodeShort(p);
      if (!number) return null();
      appendSizedNumber<qint16>(tuple, *number);
      return true;
    }
    case FieldType::Long:
    case FieldType::AutoInc: {
      const auto number = px::decodeLong(p);
      if (!number) return null();
      if (field.type == FieldType::AutoInc)
        m_highestAutoIncrement = std::max<qint64>(m_highestAutoIncrement, *number);
      appendSizedNumber<qint32>(tuple, *number);
      return true;
    }
    case FieldType::Bcd: {
      const auto text = px::decodeBcd(p, m_fields[f].decimals);
      if (!text) return null();
      QByteArray numeric;
      if (!numericBinary(*text, field.width, numeric)) {
        *why = QStringLiteral("%1: \"%2\" is no decimal of %3 places")
                   .arg(field.name, *text)
                   .arg(field.width);
        return false;
      }
      appendSized(tuple, numeric);
      return true;
    }
    case FieldType::Date: {
      const auto date = px::decodeDate(p);
      if (!date) return null();
      appendSizedNumber<qint32>(tuple, qint32(date->toJulianDay() - kPostgresEpochJulianDay));
      return true;
    }
    case FieldType::Time: {
      const auto time = px::decodeTime(p);
      if (!time) return null();
      appendSizedNumber<qint64>(tuple, microsecondsOf(*time));
      return true;
    }
    case FieldType::Timestamp: {
      // Milliseconds from day 1, as the reader's decodeTimestamp takes them
      // (no earlier than day 1, no later than 1e17), without its QDateTime.
      const auto ms = px::decodeNumber(p);
      if (!ms || !std::isfinite(*ms) || *ms < kMsPerDay || *ms > kLatestTimestamp) return null();
      const qint64 whole = std::llround(*ms);
      const qint64 days = whole / kMsPerDay + kJulianDayOfDayZero - kPostgresEpochJulianDay;
      appendSizedNumber<qint64>(tuple, days * kMicrosecondsPerDay + (whole % kMsPerDay) * 1000);
      return true;
    }
    case FieldType::Logical: {
      const auto logical = px::decodeLogical(p);
      if (!logical) return null();
      appendSizedNumber<quint8>(tuple, *logical ? 1 : 0);
      return true;
    }
    case FieldType::Bytes:
      if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; })) return null();
      appendSized(tuple, bytes);
      return true;
    case FieldType::Alpha:
    case FieldType::Memo:
    case FieldType::FormattedMemo:
    case FieldType::Binary:
    case FieldType::Graphic:
    case FieldType::Ole:
      break;  // never kept as stored bytes
  }
  *why = QStringLiteral("%1: a value of a type that is not stored in the record").arg(field.name);
  return false;
}

}  // namespace migrate
