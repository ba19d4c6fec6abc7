#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>

#include "paradox/plural.h"
#include "paradox/value_text.h"

namespace host {

namespace {

QString sizeNote(const QString& kind, qsizetype bytes) {
  return QStringLiteral("(%1, %2)")
      .arg(kind, paradox::counted(bytes, QStringLiteral("byte"), QStringLiteral("bytes")));
}

QString bytesText(const QByteArray& bytes) {
  constexpr int kShown = 16;
  QString text = QString::fromLatin1(bytes.left(kShown).toHex(' ')).toUpper();
  if (bytes.size() > kShown) text += QStringLiteral(" …");
  return text;
}

}  // namespace

QString timeFormat(const QLocale& locale) {
  QString format = locale.timeFormat(QLocale::LongFormat);
  format.remove(QRegularExpression(QStringLiteral("\\s*t+\\s*")));
  if (!format.contains(QLatin1Char('s'))) {
    format = locale.timeFormat(QLocale::ShortFormat);
    format.replace(QRegularExpression(QStringLiteral("(m+)")), QStringLiteral("\\1:ss"));
  }
  return format.trimmed();
}

int fullYear(int twoDigits) { return twoDigits < 30 ? 2000 + twoDigits : 1900 + twoDigits; }

QString cellText(const FieldDef& field, const QVariant& value, const QLocale& locale) {
  if (!value.isValid() || value.isNull()) return {};
  switch (field.type) {
    case FieldType::Alpha:
    case FieldType::Memo:
    case FieldType::Bcd:
      return value.toString();
    case FieldType::Number: {
      QLocale plain = locale;
      plain.setNumberOptions(QLocale::OmitGroupSeparator);
      return plain.toString(value.toDouble(), 'g', 15);
    }
    case FieldType::Money:
      return locale.toString(value.toDouble(), 'f', 2);
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc:
      return QString::number(value.toLongLong());
    case FieldType::Date:
      return locale.toString(value.toDate(), QLocale::ShortFormat);
    case FieldType::Time:
      return locale.toString(value.toTime(), timeFormat(locale));
    case FieldType::Timestamp: {
      const QDateTime stamp = value.toDateTime();
      return locale.toString(stamp.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
             locale.toString(stamp.time(), timeFormat(locale));
    }
    case FieldType::Logical:
      return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::FormattedMemo:
      return sizeNote(QStringLiteral("formatted memo"), value.toByteArray().size());
    case FieldType::Binary:
      return sizeNote(QStringLiteral("binary"), value.toByteArray().size());
    case FieldType::Ole:
      return sizeNote(QStringLiteral("OLE"), value.toByteArray().size());
    case FieldType::Graphic:
      return {};
    case FieldType::Bytes:
      return bytesText(value.toByteArray());
  }
  return value.toString();
}

}  // namespace host
