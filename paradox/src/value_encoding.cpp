#include <cstring>

#include "paradox/paradox_values.h"
#include "paradox/src/writer_parts.h"

namespace host::paradox {

namespace writer {

namespace {

constexpr int kDefaultMemoLeader = 10;
// A graphic's value in the .MB starts with a tag and the image's length.
constexpr char kGraphicTag[4] = {1, 0, 0, 1};

}  // namespace

quint8 codeOf(FieldType type) {
  switch (type) {
    case FieldType::Alpha:
      return kAlpha;
    case FieldType::Number:
      return kNumber;
    case FieldType::Money:
      return kMoney;
    case FieldType::Short:
      return kShort;
    case FieldType::Long:
      return kLong;
    case FieldType::AutoInc:
      return kAutoInc;
    case FieldType::Bcd:
      return kBcd;
    case FieldType::Date:
      return kDate;
    case FieldType::Time:
      return kTime;
    case FieldType::Timestamp:
      return kTimestamp;
    case FieldType::Logical:
      return kLogical;
    case FieldType::Memo:
      return kMemo;
    case FieldType::FormattedMemo:
      return kFormattedMemo;
    case FieldType::Binary:
      return kBinary;
    case FieldType::Graphic:
      return kGraphic;
    case FieldType::Bytes:
      return kBytes;
    case FieldType::Ole:
      return kOle;
  }
  return 0;
}

Result<int> sizeOf(const FieldDef& f) {
  auto bad = [&](const QString& why) {
    return Status::error(Status::Code::Unsupported,
                         QStringLiteral("Field %1 (%2) cannot be written: %3.")
                             .arg(f.name, fieldTypeName(f.type), why));
  };
  switch (f.type) {
    case FieldType::Alpha:
    case FieldType::Bytes:
      if (f.width < 1 || f.width > 255) return bad(QStringLiteral("its size must be 1 to 255"));
      return f.width;
    case FieldType::Bcd:
      if (f.width < 0 || f.width > 32) return bad(QStringLiteral("its decimals must be 0 to 32"));
      return kBcdSize;
    case FieldType::Short:
      return 2;
    case FieldType::Long:
    case FieldType::AutoInc:
    case FieldType::Date:
    case FieldType::Time:
      return 4;
    case FieldType::Number:
    case FieldType::Money:
    case FieldType::Timestamp:
      return 8;
    case FieldType::Logical:
      return 1;
    case FieldType::Memo:
    case FieldType::FormattedMemo:
    case FieldType::Binary:
    case FieldType::Ole:
    case FieldType::Graphic: {
      if (f.width < 0 || f.width > 240) return bad(QStringLiteral("its size must be 0 to 240"));
      const int leader = f.width == 0 && f.type == FieldType::Memo ? kDefaultMemoLeader : f.width;
      return leader + kBlobPointerSize;
    }
  }
  return bad(QStringLiteral("unknown type"));
}

Status lacks(const CodePage& codePage, const QString& name, QChar missing) {
  return Status::error(Status::Code::Invalid,
                       QStringLiteral("The value for %1 holds \"%2\" (U+%3), which code page %4 "
                                      "does not have.")
                           .arg(name, QString(missing))
                           .arg(missing.unicode(), 4, 16, QLatin1Char('0'))
                           .arg(codePage.number()));
}

// A value of a field that lives in the record, never NULL.
Status encodeScalar(const Layout& l, const QVariant& v, char* p, const CodePage& codePage,
                    const QString& name, qint32& autoValue) {
  auto invalid = [&](const QString& why) {
    return Status::error(Status::Code::Invalid,
                         QStringLiteral("The value for %1 %2.").arg(name, why));
  };
  bool ok = true;
  if (v.metaType() == QMetaType::fromType<StoredBytes>()) {
    const QByteArray& bytes = v.value<StoredBytes>().bytes;
    if (bytes.size() != l.size || l.type == FieldType::Alpha)
      return invalid(QStringLiteral("was stored for a field of another size"));
    std::memcpy(p, bytes.constData(), size_t(bytes.size()));
    if (l.type == FieldType::AutoInc) {
      if (const auto n = decodeLong(p)) autoValue = *n;
    }
    return Status::ok();
  }
  switch (l.type) {
    case FieldType::Alpha: {
      QByteArray text;
      if (v.typeId() == QMetaType::QByteArray) {
        text = v.toByteArray();
      } else {
        QChar missing;
        const auto exact = codePage.encodeExactly(v.toString(), &missing);
        if (!exact) return lacks(codePage, name, missing);
        text = *exact;
      }
      if (text.size() > l.size)
        return Status::error(Status::Code::TooLong,
                             QStringLiteral("The value for %1 is longer than its %2 characters.")
                                 .arg(name)
                                 .arg(l.size));
      std::memcpy(p, text.constData(), size_t(text.size()));
      break;
    }
    case FieldType::Number:
    case FieldType::Money: {
      const double d = v.toDouble(&ok);
      if (!ok) return invalid(QStringLiteral("is not a number"));
      encodeNumber(p, d);
      break;
    }
    case FieldType::Short: {
      const int n = v.toInt(&ok);
      if (!ok || n < -32767 || n > 32767) return invalid(QStringLiteral("is not a short number"));
      encodeShort(p, qint16(n));
      break;
    }
    case FieldType::Long:
    case FieldType::AutoInc: {
      const qlonglong n = v.toLongLong(&ok);
      if (!ok || n < -2147483647ll || n > 2147483647ll)
        return invalid(QStringLiteral("is not a long number"));
      encodeLong(p, qint32(n));
      autoValue = qint32(n);
      break;
    }
    case FieldType::Bcd:
      if (!encodeBcd(p, v.toString(), l.decimals))
        return invalid(QStringLiteral("is not a number that fits %1 decimals").arg(l.decimals));
      break;
    case FieldType::Date:
      if (!encodeDate(p, v.toDate())) return invalid(QStringLiteral("is not a date"));
      break;
    case FieldType::Time: {
      const QTime t = v.toTime();
      if (!t.isValid()) return invalid(QStringLiteral("is not a time"));
      encodeTime(p, t);
      break;
    }
    case FieldType::Timestamp:
      if (!encodeTimestamp(p, v.toDateTime())) return invalid(QStringLiteral("is not a timestamp"));
      break;
    case FieldType::Logical:
      encodeLogical(p, v.toBool());
      break;
    case FieldType::Bytes: {
      const QByteArray bytes = v.toByteArray();
      if (bytes.size() > l.size)
        return Status::error(
            Status::Code::TooLong,
            QStringLiteral("The value for %1 is longer than its %2 bytes.").arg(name).arg(l.size));
      std::memcpy(p, bytes.constData(), size_t(bytes.size()));
      break;
    }
    case FieldType::Memo:
    case FieldType::FormattedMemo:
    case FieldType::Binary:
    case FieldType::Ole:
    case FieldType::Graphic:
      break;
  }
  return Status::ok();
}

// A graphic as the .MB keeps it: after a tag and the image's length.
QByteArray taggedGraphic(const QByteArray& image) {
  char head[8];
  std::memcpy(head, kGraphicTag, 4);
  putLe32(head + 4, quint32(image.size()));
  return QByteArray(head, 8) + image;
}

// A blob value's bytes: a memo given as text in the code page.
Result<QByteArray> blobValueBytes(FieldType type, const QVariant& v, const CodePage& codePage,
                                  const QString& name) {
  if (type != FieldType::Memo || v.typeId() == QMetaType::QByteArray) return v.toByteArray();
  QChar missing;
  const auto exact = codePage.encodeExactly(v.toString(), &missing);
  if (!exact) return lacks(codePage, name, missing);
  return *exact;
}

// Puts the start of a blob's bytes and their length in its field; true when
// that is the whole value, which then needs nothing in the .MB.
bool putBlobLeader(const Layout& l, const QByteArray& bytes, char* field) {
  const int leader = l.size - kBlobPointerSize;
  std::memcpy(field, bytes.constData(), size_t(qMin<qsizetype>(leader, bytes.size())));
  putLe32(field + leader + 4, quint32(bytes.size()));
  return l.type != FieldType::Graphic && bytes.size() <= leader;
}

}  // namespace writer

using namespace writer;

Result<QByteArray> storedKey(const TableDef& def, const QVariantList& row, int fields,
                             int codePageNumber) {
  QByteArray key;
  for (int f = 0; f < fields && f < def.fields.size() && f < row.size(); ++f) {
    auto bytes = storedValue(def.fields[f], row[f], codePageNumber);
    if (!bytes) return bytes.status();
    key += *bytes;
  }
  return key;
}

Result<QByteArray> storedValue(const FieldDef& field, const QVariant& value, int codePageNumber) {
  const CodePage& codePage = sharedCodePage(codePageNumber);
  auto size = sizeOf(field);
  if (!size) return size.status();
  QByteArray bytes(*size, '\0');
  if (!value.isValid() || value.isNull()) return bytes;
  const Layout l{codeOf(field.type), int(bytes.size()),
                 field.type == FieldType::Bcd ? field.width : 0, 0, field.type};
  if (isKeptInBlobFile(field.type)) {
    auto blob = blobValueBytes(field.type, value, codePage, field.name);
    if (!blob) return blob.status();
    if (blob->isEmpty()) return bytes;
    if (!putBlobLeader(l, *blob, bytes.data()))
      return Status::error(Status::Code::Unsupported,
                           QStringLiteral("The value for %1 needs the blob file.").arg(field.name));
    return bytes;
  }
  qint32 ignored = 0;
  const Status s = encodeScalar(l, value, bytes.data(), codePage, field.name, ignored);
  if (!s) return s;
  return bytes;
}

Result<QByteArray> storedBlob(const FieldDef& field, const QVariant& value, int codePageNumber) {
  if (!isKeptInBlobFile(field.type) || !value.isValid() || value.isNull()) return QByteArray();
  auto bytes = blobValueBytes(field.type, value, sharedCodePage(codePageNumber), field.name);
  if (!bytes || bytes->isEmpty() || field.type != FieldType::Graphic) return bytes;
  return taggedGraphic(*bytes);
}

}  // namespace host::paradox
