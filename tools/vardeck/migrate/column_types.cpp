#include "tools/vardeck/migrate/column_types.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QtEndian>
#include <cmath>
#include <cstring>

#include "host/tables/foreign_table.h"

namespace migrate {

namespace {

using host::FieldType;

constexpr qint64 kPostgresEpochJulianDay = 2451545;  // 2000-01-01
constexpr qint64 kMicrosecondsPerDay = 86400LL * 1000 * 1000;
constexpr int kBcdDigits = 32;
constexpr int kMoneyDigits = 28;

template <class T>
void appendBig(QByteArray& out, T value) {
  char bytes[sizeof(T)];
  qToBigEndian(value, bytes);
  out.append(bytes, sizeof(T));
}

void appendSized(QByteArray& out, const QByteArray& bytes) {
  appendBig<qint32>(out, qint32(bytes.size()));
  out.append(bytes);
}

template <class T>
void appendSizedNumber(QByteArray& out, T value) {
  appendBig<qint32>(out, qint32(sizeof(T)));
  appendBig<T>(out, value);
}

qint64 microsecondsOf(const QTime& time) { return qint64(time.msecsSinceStartOfDay()) * 1000; }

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

QString sendFunction(const host::FieldDef& field) {
  const QString type = postgresType(field);
  if (type == QLatin1String("text")) return QStringLiteral("textsend");
  if (type == QLatin1String("double precision")) return QStringLiteral("float8send");
  if (type.startsWith(QLatin1String("numeric"))) return QStringLiteral("numeric_send");
  if (type == QLatin1String("smallint")) return QStringLiteral("int2send");
  if (type == QLatin1String("integer")) return QStringLiteral("int4send");
  if (type == QLatin1String("boolean")) return QStringLiteral("boolsend");
  if (type == QLatin1String("bytea")) return QStringLiteral("byteasend");
  return type + QStringLiteral("_send");  // date_send, time_send, timestamp_send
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

bool appendField(const host::FieldDef& field, const QVariant& value, QByteArray& tuple,
                 QString* why, bool* rounded) {
  if (host::isUnreadable(value)) {
    *why = QStringLiteral("%1: %2").arg(field.name, value.value<host::UnreadableValue>().reason);
    return false;
  }
  if (!value.isValid() || value.isNull()) {
    appendBig<qint32>(tuple, -1);
    return true;
  }
  switch (field.type) {
    case FieldType::Alpha:
    case FieldType::Memo:
      appendSized(tuple, value.toString().toUtf8());
      return true;
    case FieldType::Number: {
      quint64 bits = 0;
      const double number = value.toDouble();
      std::memcpy(&bits, &number, sizeof bits);
      appendSizedNumber<quint64>(tuple, bits);
      return true;
    }
    case FieldType::Money: {
      const double number = value.toDouble();
      if (!std::isfinite(number)) {
        *why = QStringLiteral("%1: the money value %2 is no number").arg(field.name).arg(number);
        return false;
      }
      const QString text = QString::number(number, 'f', kMoneyScale);
      if (text.toDouble() != number) *rounded = true;
      QByteArray bytes;
      if (!numericBinary(text, kMoneyScale, bytes)) return false;
      appendSized(tuple, bytes);
      return true;
    }
    case FieldType::Short:
      appendSizedNumber<qint16>(tuple, qint16(value.toInt()));
      return true;
    case FieldType::Long:
    case FieldType::AutoInc:
      appendSizedNumber<qint32>(tuple, qint32(value.toInt()));
      return true;
    case FieldType::Bcd: {
      QByteArray bytes;
      if (!numericBinary(value.toString(), field.width, bytes)) {
        *why = QStringLiteral("%1: \"%2\" is no decimal of %3 places")
                   .arg(field.name, value.toString())
                   .arg(field.width);
        return false;
      }
      appendSized(tuple, bytes);
      return true;
    }
    case FieldType::Date:
      appendSizedNumber<qint32>(tuple,
                                qint32(value.toDate().toJulianDay() - kPostgresEpochJulianDay));
      return true;
    case FieldType::Time:
      appendSizedNumber<qint64>(tuple, microsecondsOf(value.toTime()));
      return true;
    case FieldType::Timestamp: {
      const QDateTime stamp = value.toDateTime();
      const qint64 days = stamp.date().toJulianDay() - kPostgresEpochJulianDay;
      appendSizedNumber<qint64>(tuple, days * kMicrosecondsPerDay + microsecondsOf(stamp.time()));
      return true;
    }
    case FieldType::Logical:
      appendSizedNumber<quint8>(tuple, value.toBool() ? 1 : 0);
      return true;
    case FieldType::FormattedMemo:
    case FieldType::Binary:
    case FieldType::Graphic:
    case FieldType::Bytes:
    case FieldType::Ole:
      appendSized(tuple, value.toByteArray());
      return true;
  }
  return false;
}

}  // namespace migrate
