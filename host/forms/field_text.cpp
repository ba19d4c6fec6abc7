#include "host/forms/field_text.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>

#include "paradox/value_text.h"

namespace host {

QString fieldText(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return {};
  switch (value.typeId()) {
    case QMetaType::QDate:
      return QLocale::system().toString(value.toDate(), QLocale::ShortFormat);
    case QMetaType::QTime:
      return QLocale::system().toString(value.toTime(), timeFormat(QLocale::system()));
    case QMetaType::QDateTime:
      return QLocale::system().toString(value.toDate(), QLocale::ShortFormat) + QLatin1Char(' ') +
             QLocale::system().toString(value.toTime(), timeFormat(QLocale::system()));
    case QMetaType::QByteArray:
      return {};
    default:
      return value.toString();
  }
}

namespace {

// The locale's short date format with its month and day names as digits.
QString numericFormat(const QLocale& locale) {
  QString format = locale.dateFormat(QLocale::ShortFormat);
  format.replace(QRegularExpression(QStringLiteral("M{3,}")), QStringLiteral("MM"));
  format.remove(QRegularExpression(QStringLiteral("d{3,}[,.]?\\s*")));
  format = format.trimmed();
  // Month names stand between spaces where digits want a separator.
  if (!format.contains(u'/') && !format.contains(u'.') && !format.contains(u'-'))
    format.replace(u' ', u'/');
  return format;
}

}  // namespace

QString fittingDateText(const QDate& date, const QLocale& locale, const QFontMetrics& metrics,
                        int width) {
  const QString shortForm = locale.toString(date, QLocale::ShortFormat);
  if (metrics.horizontalAdvance(shortForm) <= width) return shortForm;
  QString format = numericFormat(locale);
  QString text = locale.toString(date, format);
  if (metrics.horizontalAdvance(text) <= width) return text;
  format.replace(QRegularExpression(QStringLiteral("y{3,}")), QStringLiteral("yy"));
  return locale.toString(date, format);
}

}  // namespace host
