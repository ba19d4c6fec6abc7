#include "host/tables/dbase/dbase_encode.h"

#include <QDate>
#include <QDateTime>
#include <QtEndian>
#include <cmath>

#include "paradox/code_page.h"

namespace host::dbase {

namespace {

Status refused(const Field& field, const paradox::CodePage& codePage, const QString& why) {
  return Status::error(Status::Code::Invalid,
                       QStringLiteral("%1: %2").arg(codePage.decode(field.name), why));
}

bool writable(const Field& field, Flavour flavour) {
  if (field.autoIncrement || field.binary) return false;
  switch (field.type) {
    case 'C':
    case 'N':
    case 'F':
    case 'L':
    case 'D':
    case 'M':
      return true;
    case 'I':
    case 'Y':
    case 'T':
    case 'B':
      return flavour == Flavour::VisualFoxPro;
    default:
      return false;
  }
}

// `text` (a decimal number) with exactly `decimals` digits after the point;
// nothing when it is no number or would lose a digit that is not 0.
std::optional<QByteArray> withDecimals(QString text, int decimals) {
  text = text.trimmed();
  bool negative = text.startsWith(QLatin1Char('-'));
  if (negative || text.startsWith(QLatin1Char('+'))) text.remove(0, 1);
  const qsizetype point = text.indexOf(QLatin1Char('.'));
  QString whole = point < 0 ? text : text.left(point);
  QString fraction = point < 0 ? QString() : text.mid(point + 1);
  if (whole.isEmpty() && fraction.isEmpty()) return std::nullopt;
  for (const QString& part : {whole, fraction})
    for (const QChar c : part)
      if (!c.isDigit() || c.unicode() > '9') return std::nullopt;
  while (fraction.size() > decimals) {
    if (fraction.back() != QLatin1Char('0')) return std::nullopt;
    fraction.chop(1);
  }
  fraction = fraction.leftJustified(decimals, QLatin1Char('0'));
  if (whole.isEmpty()) whole = QStringLiteral("0");
  while (whole.size() > 1 && whole.front() == QLatin1Char('0')) whole.remove(0, 1);
  if (negative &&
      (whole != QLatin1String("0") || fraction.count(QLatin1Char('0')) != fraction.size()))
    whole.prepend(QLatin1Char('-'));
  QString out = whole;
  if (decimals > 0) out += QLatin1Char('.') + fraction;
  return out.toLatin1();
}

QByteArray rightAligned(const QByteArray& text, int length) {
  return text.rightJustified(length, ' ');
}

}  // namespace

QString whyFieldsNotWritable(const Header& header, const paradox::CodePage& codePage) {
  for (const Field& field : header.fields) {
    if (writable(field, header.flavour)) continue;
    if (field.autoIncrement)
      return QStringLiteral("its autoincrement field %1 cannot be kept up to date here")
          .arg(codePage.decode(field.name));
    return QStringLiteral("its field %1 (type %2) cannot be written here")
        .arg(codePage.decode(field.name), QString(QLatin1Char(field.type)));
  }
  return {};
}

QByteArray memoReference(const Field& field, quint32 block) {
  if (field.length == 4) {
    QByteArray bytes(4, '\0');
    qToLittleEndian<quint32>(block, bytes.data());
    return bytes;
  }
  return QByteArray::number(block).rightJustified(field.length, ' ', true);
}

QByteArray blankValue(const Field& field, Flavour flavour) {
  switch (field.type) {
    case 'I':
    case 'Y':
    case 'T':
    case 'O':
    case '@':
    case '+':
    case 'Q':
      return QByteArray(field.length, '\0');
    case 'B':
      return QByteArray(field.length, flavour == Flavour::VisualFoxPro ? '\0' : ' ');
    case 'M':
    case 'G':
    case 'P':
      return QByteArray(field.length, field.length == 4 ? '\0' : ' ');
    default:
      return QByteArray(field.length, ' ');
  }
}

Result<QByteArray> encodeValue(const Field& field, Flavour flavour, const QVariant& value,
                               const paradox::CodePage& codePage) {
  if (!value.isValid() || value.isNull()) {
    if (field.type == 'L') return QByteArray("?");
    return blankValue(field, flavour);
  }
  switch (field.type) {
    case 'C': {
      QChar missing;
      const auto bytes = codePage.encodeExactly(value.toString(), &missing);
      if (!bytes)
        return refused(
            field, codePage,
            QStringLiteral("code page %1 has no \"%2\"").arg(codePage.number()).arg(missing));
      if (bytes->size() > field.length)
        return refused(field, codePage,
                       QStringLiteral("\"%1\" is longer than its %2 characters")
                           .arg(value.toString())
                           .arg(field.length));
      return bytes->leftJustified(field.length, ' ');
    }
    case 'N':
    case 'F': {
      const QString text = value.metaType().id() == QMetaType::Double
                               ? QString::number(value.toDouble(), 'f', field.decimals)
                               : value.toString();
      const auto digits = withDecimals(text, field.decimals);
      if (!digits)
        return refused(
            field, codePage,
            QStringLiteral("\"%1\" is no number with %2 decimals").arg(text).arg(field.decimals));
      if (digits->size() > field.length)
        return refused(
            field, codePage,
            QStringLiteral("%1 does not fit in its %2 places").arg(text).arg(field.length));
      return rightAligned(*digits, field.length);
    }
    case 'L':
      return QByteArray(value.toBool() ? "T" : "F");
    case 'D': {
      const QDate date = value.toDate();
      if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return refused(field, codePage, QStringLiteral("\"%1\" is no date").arg(value.toString()));
      return date.toString(QStringLiteral("yyyyMMdd")).toLatin1();
    }
    case 'I': {
      bool ok = false;
      const qlonglong number = value.toLongLong(&ok);
      if (!ok || number < INT32_MIN || number > INT32_MAX)
        return refused(field, codePage,
                       QStringLiteral("%1 is no whole number of 32 bits").arg(value.toString()));
      QByteArray bytes(4, '\0');
      qToLittleEndian<qint32>(qint32(number), bytes.data());
      return bytes;
    }
    case 'Y': {
      const double units = std::round(value.toDouble() * 10000.0);
      if (!std::isfinite(units) || std::fabs(units) > 9.2e18)
        return refused(field, codePage, QStringLiteral("%1 is out of range").arg(value.toString()));
      QByteArray bytes(8, '\0');
      qToLittleEndian<qint64>(qint64(units), bytes.data());
      return bytes;
    }
    case 'B': {
      QByteArray bytes(8, '\0');
      qToLittleEndian<double>(value.toDouble(), bytes.data());
      return bytes;
    }
    case 'T': {
      const QDateTime when = value.toDateTime();
      if (!when.isValid())
        return refused(field, codePage,
                       QStringLiteral("\"%1\" is no date and time").arg(value.toString()));
      QByteArray bytes(8, '\0');
      qToLittleEndian<qint32>(qint32(when.date().toJulianDay()), bytes.data());
      qToLittleEndian<qint32>(when.time().msecsSinceStartOfDay(), bytes.data() + 4);
      return bytes;
    }
    default:
      return refused(field, codePage, QStringLiteral("its type cannot be written here"));
  }
}

}  // namespace host::dbase
