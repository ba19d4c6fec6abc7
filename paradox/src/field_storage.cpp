#include "paradox/field_storage.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <limits>

#include "paradox/value_text.h"

namespace host::storage {

namespace {

constexpr auto kDateFormat = "yyyy-MM-dd";
constexpr auto kTimeFormat = "HH:mm:ss.zzz";
constexpr auto kTimestampFormat = "yyyy-MM-ddTHH:mm:ss.zzz";

struct TypeName {
  FieldType type;
  const char* name;
  bool hasWidth;
};

constexpr TypeName kTypeNames[] = {
    {FieldType::Alpha, "CHAR", true},
    {FieldType::Memo, "MEMO_TEXT", false},
    {FieldType::Bcd, "BCD_TEXT", true},
    {FieldType::Date, "DATE_TEXT", false},
    {FieldType::Time, "TIME_TEXT", false},
    {FieldType::Timestamp, "TIMESTAMP_TEXT", false},
    {FieldType::Short, "SHORT_INT", false},
    {FieldType::Long, "LONG_INT", false},
    {FieldType::AutoInc, "AUTOINC_INT", false},
    {FieldType::Logical, "LOGICAL_INT", false},
    {FieldType::Number, "NUMBER_REAL", false},
    {FieldType::Money, "MONEY_REAL", false},
    {FieldType::Graphic, "GRAPHIC_BLOB", false},
    {FieldType::Binary, "BINARY_BLOB", false},
    {FieldType::FormattedMemo, "FMTMEMO_BLOB", false},
    {FieldType::Bytes, "BYTES_BLOB", true},
    {FieldType::Ole, "OLE_BLOB", false},
};

Status notA(const QString& what, const QVariant& value) {
  return Status::error(Status::Code::Invalid,
                       QStringLiteral("\"%1\" is not %2").arg(value.toString(), what));
}

QString asText(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::QTime:
      return QLocale::system().toString(value.toTime(), timeFormat(QLocale::system()));
    case QMetaType::QDate:
      return QLocale::system().toString(value.toDate(), QLocale::ShortFormat);
    case QMetaType::QDateTime: {
      const QDateTime when = value.toDateTime();
      return QLocale::system().toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
             QLocale::system().toString(when.time(), timeFormat(QLocale::system()));
    }
    case QMetaType::Bool:
      return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
      return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::QByteArray:
      return QString::fromUtf8(value.toByteArray());
    default:
      return value.toString();
  }
}

std::optional<QDate> parseDate(const QString& text) {
  const QDate date = readDate(text, QLocale::system());
  return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

std::optional<QTime> parseTime(const QString& text) {
  const QTime time = readTime(text, QLocale::system());
  return time.isValid() ? std::optional<QTime>(time) : std::nullopt;
}

std::optional<qint64> parseInteger(const QVariant& value) {
  bool ok = false;
  if (value.typeId() == QMetaType::Double) {
    const double d = value.toDouble();
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18) return qint64(d);
    return std::nullopt;
  }
  if (value.typeId() == QMetaType::QString) {
    const qint64 local = QLocale::system().toLongLong(value.toString().trimmed(), &ok);
    if (ok) return local;
    const qint64 n = value.toString().trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
  }
  const qint64 n = value.toLongLong(&ok);
  return ok ? std::optional<qint64>(n) : std::nullopt;
}

std::optional<double> parseNumber(const QVariant& value) {
  bool ok = false;
  if (value.typeId() == QMetaType::QString) return readNumber(value.toString(), QLocale::system());
  const double d = value.toDouble(&ok);
  return ok ? std::optional<double>(d) : std::nullopt;
}

Result<QVariant> ranged(const FieldDef& field, const QVariant& value, qint64 low, qint64 high) {
  const auto n = parseInteger(value);
  if (!n) return notA(QStringLiteral("a whole number"), value);
  if (*n < low || *n > high) {
    return Status::error(Status::Code::Invalid,
                         QStringLiteral("%1 does not fit the %2 field %3 (%4 to %5)")
                             .arg(*n)
                             .arg(fieldTypeName(field.type), field.name)
                             .arg(low)
                             .arg(high));
  }
  return QVariant(*n);
}

Result<QVariant> bytesOf(const QVariant& value) {
  if (value.typeId() == QMetaType::QString) return QVariant(value.toString().toUtf8());
  if (!value.canConvert<QByteArray>()) return notA(QStringLiteral("bytes"), value);
  return QVariant(value.toByteArray());
}

Status tooLong(const FieldDef& field, qint64 length) {
  const bool bytes = field.type == FieldType::Bytes;
  return Status::error(Status::Code::TooLong,
                       QStringLiteral("%1 holds %2 %3, more than its width of %4")
                           .arg(field.name)
                           .arg(length)
                           .arg(bytes ? QStringLiteral("bytes") : QStringLiteral("characters"))
                           .arg(field.width));
}

}  // namespace

QString declaredType(const FieldDef& field) {
  for (const TypeName& entry : kTypeNames) {
    if (entry.type != field.type) continue;
    const QString name = QString::fromLatin1(entry.name);
    return entry.hasWidth ? QStringLiteral("%1(%2)").arg(name).arg(field.width) : name;
  }
  return QString();
}

// By hand: a pattern here was the first regular expression compiled at
// every start-up.
std::optional<FieldDef> parseDeclaredType(const QString& declared) {
  const QString text = declared.trimmed().toUpper();
  const qsizetype open = text.indexOf(QLatin1Char('('));
  const QStringView name = QStringView(text).first(open < 0 ? text.size() : open);
  int width = 0;
  if (open >= 0) {
    if (!text.endsWith(QLatin1Char(')'))) return std::nullopt;
    const QStringView digits = QStringView(text).sliced(open + 1, text.size() - open - 2);
    const bool allDigits =
        !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](QChar c) {
          return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        });
    bool ok = false;
    width = allDigits ? digits.toInt(&ok) : 0;
    if (!ok) return std::nullopt;
  }
  for (const TypeName& entry : kTypeNames) {
    if (name != QLatin1String(entry.name)) continue;
    if (entry.hasWidth != (open >= 0)) return std::nullopt;
    FieldDef field;
    field.type = entry.type;
    field.width = width;
    return field;
  }
  return std::nullopt;
}

Status checkWidth(const FieldDef& field, const QVariant& stored) {
  if (field.type == FieldType::Alpha && stored.toString().size() > field.width) {
    return tooLong(field, stored.toString().size());
  }
  if (field.type == FieldType::Bytes && stored.toByteArray().size() > field.width) {
    return tooLong(field, stored.toByteArray().size());
  }
  return Status::ok();
}

Result<QVariant> toStored(const FieldDef& field, const QVariant& value) {
  const bool blank = !value.isValid() || value.isNull();
  switch (field.type) {
    case FieldType::Alpha:
    case FieldType::Memo: {
      // Blank text is stored as empty text, so a key never holds a NULL.
      return QVariant(blank ? QString(QLatin1String("")) : asText(value));
    }
    default:
      break;
  }
  if (blank) return QVariant();
  switch (field.type) {
    case FieldType::Bcd: {
      const auto n = parseNumber(value);
      if (!n) return notA(QStringLiteral("a number"), value);
      if (value.typeId() == QMetaType::QString) return QVariant(value.toString().trimmed());
      return QVariant(QString::number(*n, 'f', field.width));
    }
    case FieldType::Date: {
      QDate date;
      if (value.typeId() == QMetaType::QDate)
        date = value.toDate();
      else if (value.typeId() == QMetaType::QDateTime)
        date = value.toDateTime().date();
      else if (const auto parsed = parseDate(value.toString()))
        date = *parsed;
      if (!date.isValid()) return notA(QStringLiteral("a date"), value);
      return QVariant(date.toString(QString::fromLatin1(kDateFormat)));
    }
    case FieldType::Time: {
      QTime time;
      if (value.typeId() == QMetaType::QTime)
        time = value.toTime();
      else if (value.typeId() == QMetaType::QDateTime)
        time = value.toDateTime().time();
      else if (const auto parsed = parseTime(value.toString()))
        time = *parsed;
      if (!time.isValid()) return notA(QStringLiteral("a time of day"), value);
      return QVariant(time.toString(QString::fromLatin1(kTimeFormat)));
    }
    case FieldType::Timestamp: {
      QDateTime when;
      if (value.typeId() == QMetaType::QDateTime)
        when = value.toDateTime();
      else if (value.typeId() == QMetaType::QDate)
        when = value.toDate().startOfDay();
      else
        when = readTimestamp(value.toString(), QLocale::system());
      if (!when.isValid()) return notA(QStringLiteral("a date and time"), value);
      return QVariant(when.toString(QString::fromLatin1(kTimestampFormat)));
    }
    case FieldType::Short:
      return ranged(field, value, -kMostShort, kMostShort);
    case FieldType::Long:
    case FieldType::AutoInc:
      return ranged(field, value, std::numeric_limits<qint32>::min(),
                    std::numeric_limits<qint32>::max());
    case FieldType::Logical: {
      if (value.typeId() == QMetaType::QString) {
        const QString t = value.toString().trimmed().toLower();
        if (t == QLatin1String("true") || t == QLatin1String("yes") || t == QLatin1String("1")) {
          return QVariant(qint64(1));
        }
        if (t == QLatin1String("false") || t == QLatin1String("no") || t == QLatin1String("0")) {
          return QVariant(qint64(0));
        }
        return notA(QStringLiteral("True or False"), value);
      }
      return QVariant(qint64(value.toBool() ? 1 : 0));
    }
    case FieldType::Number:
    case FieldType::Money: {
      const auto n = parseNumber(value);
      if (!n) return notA(QStringLiteral("a number"), value);
      return QVariant(*n);
    }
    case FieldType::Graphic:
    case FieldType::Binary:
    case FieldType::FormattedMemo:
    case FieldType::Bytes:
    case FieldType::Ole:
      return bytesOf(value);
    case FieldType::Alpha:
    case FieldType::Memo:
      break;
  }
  return QVariant();
}

QVariant fromStored(const FieldDef& field, const QVariant& stored) {
  if (!stored.isValid() || stored.isNull()) return QVariant();
  switch (field.type) {
    case FieldType::Alpha:
    case FieldType::Memo:
    case FieldType::Bcd:
      return QVariant(stored.toString());
    case FieldType::Date:
      return QVariant(QDate::fromString(stored.toString(), kDateFormat));
    case FieldType::Time: {
      const QString text = stored.toString();
      QTime time = QTime::fromString(text, QString::fromLatin1(kTimeFormat));
      if (!time.isValid()) time = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
      return QVariant(time);
    }
    case FieldType::Timestamp:
      return QVariant(QDateTime::fromString(stored.toString(), Qt::ISODateWithMs));
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc: {
      // Sizes of large files (FILES.DB) need more than 32 bits.
      const qint64 n = stored.toLongLong();
      if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max()) {
        return QVariant(int(n));
      }
      return QVariant(n);
    }
    case FieldType::Logical:
      return QVariant(stored.toLongLong() != 0);
    case FieldType::Number:
    case FieldType::Money:
      return QVariant(stored.toDouble());
    case FieldType::Graphic:
    case FieldType::Binary:
    case FieldType::FormattedMemo:
    case FieldType::Bytes:
    case FieldType::Ole:
      return QVariant(stored.toByteArray());
  }
  return QVariant();
}

}  // namespace host::storage
