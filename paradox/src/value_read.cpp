#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cmath>
#include <limits>
#include <optional>

#include "paradox/value_text.h"

namespace host {

namespace {

Status refused(const FieldDef& field, const QString& text, const QString& how) {
  return Status::error(Status::Code::Invalid,
                       QStringLiteral("%1: \"%2\" is not %3.").arg(field.name, text, how));
}

// A locale's date format with its year in full: a two-digit year shown
// and typed back would land in the wrong century.
QString fourDigitYears(QString format) {
  if (!format.contains(QLatin1String("yyyy")))
    format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
  return format;
}

// A year typed with two digits (see fullYear).
QDate withCentury(const QDate& date) {
  if (!date.isValid() || date.year() < 0 || date.year() >= 100) return date;
  return date.addYears(fullYear(date.year()) - date.year());
}

QDate dateOf(const QString& text, const QLocale& locale) {
  if (const QDate iso = QDate::fromString(text, Qt::ISODate); iso.isValid()) return iso;
  for (const QLocale& in : {locale, QLocale::c()}) {
    for (const auto format : {QLocale::ShortFormat, QLocale::LongFormat, QLocale::NarrowFormat}) {
      const QString shown = in.dateFormat(format);
      if (const QDate date = in.toDate(text, fourDigitYears(shown)); date.isValid())
        return withCentury(date);
      // Qt reads a two-digit year as 19xx.
      if (const QDate date = in.toDate(text, shown); date.isValid()) {
        return QDate(fullYear(date.year() - 1900), date.month(), date.day());
      }
    }
  }
  // The plain forms, in any locale: month first with slashes, day first
  // with dots.
  for (const char* plain : {"M/d/yyyy", "d.M.yyyy"}) {
    if (const QDate date = QDate::fromString(text, QLatin1String(plain)); date.isValid())
      return withCentury(date);
  }
  for (const char* plain : {"M/d/yy", "d.M.yy"}) {
    if (const QDate date = QDate::fromString(text, QLatin1String(plain)); date.isValid())
      return QDate(fullYear(date.year() - 1900), date.month(), date.day());
  }
  return {};
}

QTime timeOf(const QString& text, const QLocale& locale) {
  for (const QString& format : {timeFormat(locale), locale.timeFormat(QLocale::ShortFormat)}) {
    const QTime time = locale.toTime(text, format);
    if (time.isValid()) return time;
  }
  for (const Qt::DateFormat iso : {Qt::ISODateWithMs, Qt::ISODate}) {
    const QTime time = QTime::fromString(text, iso);
    if (time.isValid()) return time;
  }
  return {};
}

QDateTime stampOf(const QString& text, const QLocale& locale) {
  for (const Qt::DateFormat iso : {Qt::ISODateWithMs, Qt::ISODate}) {
    QDateTime stamp = QDateTime::fromString(text, iso);
    if (stamp.isValid()) return stamp;
  }
  // A date and a time, as the cell shows them, with a space between: the
  // date's own formats may hold spaces, so each split is tried.
  for (qsizetype space = text.indexOf(QLatin1Char(' ')); space > 0;
       space = text.indexOf(QLatin1Char(' '), space + 1)) {
    const QDate date = dateOf(text.left(space), locale);
    const QTime time = timeOf(text.mid(space + 1), locale);
    if (date.isValid() && time.isValid()) return QDateTime(date, time);
  }
  const QDate date = dateOf(text, locale);
  return date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime();
}

std::optional<double> numberOf(const QString& text, const QLocale& locale) {
  bool ok = false;
  double value = locale.toDouble(text, &ok);
  if (!ok) value = QLocale::c().toDouble(text, &ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

QDate readDate(const QString& text, const QLocale& locale) {
  return dateOf(text.trimmed(), locale);
}

QTime readTime(const QString& text, const QLocale& locale) {
  return timeOf(text.trimmed(), locale);
}

QDateTime readTimestamp(const QString& text, const QLocale& locale) {
  return stampOf(text.trimmed(), locale);
}

std::optional<double> readNumber(const QString& text, const QLocale& locale) {
  return numberOf(text.trimmed(), locale);
}

bool isTypedEntry(FieldType type) {
  switch (type) {
    case FieldType::Number:
    case FieldType::Money:
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::Timestamp:
      return true;
    default:
      return false;
  }
}

QString entryText(const FieldDef& field, const QVariant& value, const QLocale& locale) {
  if (!value.isValid() || value.isNull()) return {};
  const QString date = fourDigitYears(locale.dateFormat(QLocale::ShortFormat));
  // Times keep their milliseconds, which the cell does not show.
  const auto timeText = [&](const QTime& time) {
    return time.msec() ? time.toString(QStringLiteral("HH:mm:ss.zzz"))
                       : locale.toString(time, timeFormat(locale));
  };
  if (holdsDouble(field.type)) {
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    return plain.toString(value.toDouble(), 'g', std::numeric_limits<double>::max_digits10);
  }
  switch (field.type) {
    case FieldType::Date:
      return locale.toString(value.toDate(), date);
    case FieldType::Time:
      return timeText(value.toTime());
    case FieldType::Timestamp: {
      const QDateTime stamp = value.toDateTime();
      return locale.toString(stamp.date(), date) + QLatin1Char(' ') + timeText(stamp.time());
    }
    default:
      return cellText(field, value, locale);
  }
}

Result<QVariant> typedEntry(const FieldDef& field, const QString& text, const QLocale& locale) {
  const QString typed = text.trimmed();
  if (typed.isEmpty()) return QVariant();
  const QString shortDate = fourDigitYears(locale.dateFormat(QLocale::ShortFormat));
  if (holdsDouble(field.type)) {
    if (const auto number = numberOf(typed, locale)) return QVariant(*number);
    return refused(field, typed, QStringLiteral("a number"));
  }
  switch (field.type) {
    case FieldType::Short:
    case FieldType::Long: {
      const qint64 most = field.type == FieldType::Short ? kMostShort : 2147483647;
      bool ok = false;
      qlonglong value = locale.toLongLong(typed, &ok);
      if (!ok) value = QLocale::c().toLongLong(typed, &ok);
      if (!ok || value < -most || value > most)
        return refused(field, typed,
                       QStringLiteral("a whole number from %1 to %2").arg(-most).arg(most));
      return QVariant(int(value));
    }
    case FieldType::Date:
      if (const QDate date = dateOf(typed, locale); date.isValid()) return QVariant(date);
      return refused(field, typed,
                     QStringLiteral("a date: type it as %1 or as 2026-12-31")
                         .arg(locale.toString(QDate(2026, 12, 31), shortDate)));
    case FieldType::Time:
      if (const QTime time = timeOf(typed, locale); time.isValid()) return QVariant(time);
      return refused(field, typed,
                     QStringLiteral("a time: type it as %1 or as 17:45:00")
                         .arg(locale.toString(QTime(17, 45), timeFormat(locale))));
    case FieldType::Timestamp:
      if (const QDateTime stamp = stampOf(typed, locale); stamp.isValid()) return QVariant(stamp);
      return refused(field, typed,
                     QStringLiteral("a date and time: type it as %1 %2 or as 2026-12-31T17:45:00")
                         .arg(locale.toString(QDate(2026, 12, 31), shortDate),
                              locale.toString(QTime(17, 45), timeFormat(locale))));
    default:
      break;
  }
  return QVariant(typed);
}

}  // namespace host
