#include "paradox/sort_key.h"

#include <QDateTime>
#include <algorithm>
#include <cstring>

namespace host {

namespace {

// Sort keys are encoded as bytes that compare with memcmp as the values
// sort: a flag byte (NULL before any value), then for numbers, dates and
// times an order-keeping 8-byte form of a double, for text its case-folded
// UTF-16 code units big-endian and a terminator, then the text itself to
// break ties. A descending key has its bytes inverted.
void appendUnits(const QString& text, bool folded, QByteArray& out) {
  const qsizetype start = out.size();
  out.resize(start + 2 * text.size() + 2);
  char* p = out.data() + start;
  for (QChar c : text) {
    const char16_t unit = std::max<char16_t>(folded ? c.toCaseFolded().unicode() : c.unicode(), 1);
    *p++ = char(unit >> 8);
    *p++ = char(unit & 0xFF);
  }
  *p++ = '\0';
  *p = '\0';
}

void appendNumber(double number, QByteArray& out) {
  quint64 bits = 0;
  std::memcpy(&bits, &number, sizeof bits);
  bits = (bits >> 63) ? ~bits : bits | (quint64(1) << 63);
  for (int shift = 56; shift >= 0; shift -= 8) out += char((bits >> shift) & 0xFF);
}

}  // namespace

void appendSortKey(FieldType type, const QVariant& value, bool descending, QByteArray& out) {
  const qsizetype start = out.size();
  if (!value.isValid() || value.isNull()) {
    out += '\0';
  } else {
    out += '\1';
    switch (type) {
      case FieldType::Alpha:
      case FieldType::Memo: {
        const QString text = value.toString();
        appendUnits(text, true, out);
        appendUnits(text, false, out);
        break;
      }
      case FieldType::Date:
        appendNumber(double(value.toDate().toJulianDay()), out);
        break;
      case FieldType::Time:
        appendNumber(value.toTime().msecsSinceStartOfDay(), out);
        break;
      case FieldType::Timestamp:
        appendNumber(double(value.toDateTime().toMSecsSinceEpoch()), out);
        break;
      case FieldType::Number:
      case FieldType::Money:
      case FieldType::Bcd:
      case FieldType::Short:
      case FieldType::Long:
      case FieldType::AutoInc:
      case FieldType::Logical:
        appendNumber(value.toDouble(), out);
        break;
      default:
        appendUnits(QString::fromLatin1(value.toByteArray()), false, out);
        break;
    }
  }
  if (descending) {
    for (qsizetype i = start; i < out.size(); ++i) out[i] = char(~uchar(out[i]));
  }
}

int compareSortKeys(const QByteArray& a, const QByteArray& b) {
  const int c = std::memcmp(a.constData(), b.constData(), size_t(std::min(a.size(), b.size())));
  if (c != 0) return c < 0 ? -1 : 1;
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

int compareForSort(FieldType type, const QVariant& a, const QVariant& b) {
  QByteArray x;
  QByteArray y;
  appendSortKey(type, a, false, x);
  appendSortKey(type, b, false, y);
  return compareSortKeys(x, y);
}

}  // namespace host
