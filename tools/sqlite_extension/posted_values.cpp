#include "tools/sqlite_extension/posted_values.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>
#include <cmath>

#include "host/export/exact_text.h"

namespace vardeck_sql {

using host::FieldType;

namespace {

host::Status refused(const host::FieldDef& field, const QVariant& value, const char* what) {
  const QString shown = value.typeId() == QMetaType::QByteArray
                            ? QStringLiteral("%1 bytes").arg(value.toByteArray().size())
                            : QStringLiteral("\"%1\"").arg(value.toString());
  return host::Status::error(
      host::Status::Code::Invalid,
      QStringLiteral("%1: %2 is not %3.").arg(field.name, shown, QLatin1String(what)));
}

bool isNumber(const QVariant& value) {
  return value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Double;
}

// A number from a number, or from text that is one exactly.
std::optional<double> numberOf(const QVariant& value) {
  if (isNumber(value)) return value.toDouble();
  if (value.typeId() != QMetaType::QString) return std::nullopt;
  bool ok = false;
  const double number = QLocale::c().toDouble(value.toString().trimmed(), &ok);
  return ok ? std::optional<double>(number) : std::nullopt;
}

}  // namespace

host::Result<QVariant> postedValue(const host::FieldDef& field, const QVariant& value) {
  if (!value.isValid() || value.isNull()) return QVariant();
  const bool isText = value.typeId() == QMetaType::QString;
  const bool isBytes = value.typeId() == QMetaType::QByteArray;
  if (holdsDouble(field.type)) {
    const auto number = numberOf(value);
    if (!number || !std::isfinite(*number)) return refused(field, value, "a number");
    return QVariant(*number);
  }
  switch (field.type) {
    case FieldType::Alpha:
    case FieldType::Memo:
      if (isBytes) return refused(field, value, "text");
      if (value.typeId() == QMetaType::Double)
        return QVariant(QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest));
      return QVariant(value.toString());
    case FieldType::Bcd: {
      if (isBytes) return refused(field, value, "a decimal number");
      const QString text = value.typeId() == QMetaType::Double
                               ? QString::number(value.toDouble(), 'f', field.width)
                               : value.toString().trimmed();
      return QVariant(text);  // the engine refuses what is not a decimal of the field's digits
    }
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc: {
      const auto number = numberOf(value);
      const double most = field.type == FieldType::Short ? 32767 : 2147483647;
      if (!number || std::floor(*number) != *number || std::fabs(*number) > most)
        return refused(field, value,
                       field.type == FieldType::Short ? "a whole number from -32767 to 32767"
                                                      : "a whole number of 32 bits");
      return QVariant(int(*number));
    }
    case FieldType::Logical:
      if (value.typeId() == QMetaType::LongLong &&
          (value.toLongLong() == 0 || value.toLongLong() == 1))
        return QVariant(value.toLongLong() == 1);
      if (isText &&
          (value.toString() == QLatin1String("true") || value.toString() == QLatin1String("false")))
        return QVariant(value.toString() == QLatin1String("true"));
      return refused(field, value, "0 or 1");
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::Timestamp: {
      if (!isText) return refused(field, value, "an ISO 8601 date, time or timestamp");
      const QString text = value.toString();
      QVariant parsed;
      if (field.type == FieldType::Date)
        parsed = QDate::fromString(text, Qt::ISODate);
      else if (field.type == FieldType::Time)
        parsed = QTime::fromString(text, Qt::ISODateWithMs);
      else
        parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
      // Read back as the export writes it, or it was not what it seemed.
      if (host::exporting::exactText(field, parsed) != text)
        return refused(field, value,
                       field.type == FieldType::Date   ? "a date as 2024-02-29"
                       : field.type == FieldType::Time ? "a time as 13:45:00"
                                                       : "a timestamp as 2024-02-29T13:45:00");
      return QVariant(parsed);
    }
    default:  // the blob types
      if (field.type == FieldType::FormattedMemo && isText)
        return QVariant(value.toString().toUtf8());
      if (!isBytes) return refused(field, value, "bytes (a BLOB)");
      return QVariant(value);
  }
}

}  // namespace vardeck_sql
