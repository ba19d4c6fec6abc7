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

}  // namespace

bool isBlobType(FieldType type) {
  return type == FieldType::FormattedMemo || type == FieldType::Binary ||
         type == FieldType::Graphic || type == FieldType::Bytes;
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
      return QString::fromLatin1(value.toByteArray().toBase64());
  }
  return value.toString();
}

}  // namespace host::exporting
