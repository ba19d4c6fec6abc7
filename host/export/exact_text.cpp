#include "host/export/exact_text.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

namespace host::exporting {

namespace {

QString isoTime(const QTime& time) {
  return time.toString(time.msec() ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
}

void appendDigits(QByteArray& out, qint64 value, int width) {
  char digits[20];
  int n = 0;
  do {
    digits[n++] = char('0' + value % 10);
    value /= 10;
  } while (value > 0 && n < 20);
  for (int i = n; i < width; ++i) out += '0';
  while (n > 0) out += digits[--n];
}

void appendIsoDate(QByteArray& out, const QDate& date) {
  if (date.year() < 1 || date.year() > 9999) {
    out += date.toString(Qt::ISODate).toLatin1();
    return;
  }
  appendDigits(out, date.year(), 4);
  out += '-';
  appendDigits(out, date.month(), 2);
  out += '-';
  appendDigits(out, date.day(), 2);
}

void appendIsoTime(QByteArray& out, const QTime& time) {
  appendDigits(out, time.hour(), 2);
  out += ':';
  appendDigits(out, time.minute(), 2);
  out += ':';
  appendDigits(out, time.second(), 2);
  if (time.msec()) {
    out += '.';
    appendDigits(out, time.msec(), 3);
  }
}

}  // namespace

void appendExactUtf8(const FieldDef& field, const QVariant& value, QByteArray& out) {
  if (isNull(value)) return;
  if (holdsDouble(field.type)) {
    out += QByteArray::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    return;
  }
  switch (field.type) {
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc: {
      const qint64 number = value.toLongLong();
      if (number < 0) out += '-';
      appendDigits(out, number < 0 ? -number : number, 1);
      return;
    }
    case FieldType::Date:
      appendIsoDate(out, value.toDate());
      return;
    case FieldType::Time:
      appendIsoTime(out, value.toTime());
      return;
    case FieldType::Timestamp: {
      const QDateTime stamp = value.toDateTime();
      appendIsoDate(out, stamp.date());
      out += 'T';
      appendIsoTime(out, stamp.time());
      return;
    }
    case FieldType::Logical:
      out += value.toBool() ? "true" : "false";
      return;
    case FieldType::FormattedMemo:
    case FieldType::Binary:
    case FieldType::Graphic:
    case FieldType::Bytes:
    case FieldType::Ole:
      out += value.toByteArray().toBase64();
      return;
    default:
      out += value.toString().toUtf8();
  }
}

bool isNull(const QVariant& value) { return !value.isValid() || value.isNull(); }

QString exactText(const FieldDef& field, const QVariant& value) {
  if (isNull(value)) return {};
  switch (field.type) {
    case FieldType::Alpha:
    case FieldType::Memo:
    case FieldType::Bcd:
      return value.toString();
    case FieldType::Number:
    case FieldType::Money:
      return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc:
      return QString::number(value.toLongLong());
    case FieldType::Date:
      return value.toDate().toString(Qt::ISODate);
    case FieldType::Time:
      return isoTime(value.toTime());
    case FieldType::Timestamp: {
      const QDateTime stamp = value.toDateTime();
      return stamp.date().toString(Qt::ISODate) + QLatin1Char('T') + isoTime(stamp.time());
    }
    case FieldType::Logical:
      return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case FieldType::FormattedMemo:
    case FieldType::Binary:
    case FieldType::Graphic:
    case FieldType::Bytes:
    case FieldType::Ole:
      return QString::fromLatin1(value.toByteArray().toBase64());
  }
  return value.toString();
}

}  // namespace host::exporting
