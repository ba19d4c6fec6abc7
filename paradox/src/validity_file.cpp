#include "paradox/validity_file.h"

#include <QFileInfo>
#include <algorithm>

#include "paradox/byte_source.h"
#include "paradox/code_page.h"
#include "paradox/companion_file.h"
#include "paradox/paradox_values.h"

namespace host::paradox {

namespace {

constexpr int kEntriesStart = 0x35;
constexpr int kEntryFixed = 0x1C;
constexpr int kRequired = 0x02;
constexpr int kLookupFill = 0x03;
constexpr int kLookupMark = 0x04;
constexpr int kMinimumMark = 0x0C;
constexpr int kMaximumMark = 0x10;
constexpr int kDefaultMark = 0x14;
constexpr int kPictureMark = 0x18;
constexpr int kLookupName = 0x1A;
// The description has 0x36 bytes more after the lookup table's name, which
// one reader of such files skips and another does not: both are tried, and
// the one whose entries end where the file says they do is taken.
constexpr int kLookupTail = 0x36;
constexpr int kFirstFooterVersion = 9;
constexpr int kLastVersion = 11;
constexpr int kFooterTableName = 0x4F;
constexpr int kFieldNameLimit = 261;
constexpr qsizetype kLargestFile = 4 * 1024 * 1024;

struct Reader {
  const QByteArray& bytes;
  const QList<RawField>& fields;
  const CodePage& codePage;
  const QString& fileName;

  Status damaged(const QString& why) const {
    return Status::error(
        Status::Code::Damaged,
        QStringLiteral("%1 cannot be read as validity checks: %2.").arg(fileName, why));
  }
  const char* at(qsizetype offset) const { return bytes.constData() + offset; }
  bool has(qsizetype offset, qsizetype length) const {
    return offset >= 0 && length >= 0 && offset <= bytes.size() - length;
  }
};

Result<QVariant> decodeValue(const Reader& r, const RawField& f, const char* p) {
  if (auto value = decodeFixedValue(f, p, r.codePage)) return *value;
  return r.damaged(QStringLiteral("it gives a value to the field \"%1\", whose type holds none")
                       .arg(r.codePage.decode(f.name)));
}

// Which table field each footer place names: the one of its name, else (a
// field renamed since) the one at its number when that has its type; -1
// where there is none.
Result<QList<int>> footerFields(const Reader& r, qsizetype footer) {
  if (!r.has(footer, 6)) return r.damaged(QStringLiteral("its field list lies past its end"));
  const int count = le16(r.at(footer));
  qsizetype pos = footer + 6 + 2 * qsizetype(count);  // past the count, 4 unknown bytes, orders
  const qsizetype types = pos;
  pos += 2 * qsizetype(count) + kFooterTableName;
  if (!r.has(footer, pos - footer))
    return r.damaged(QStringLiteral("its list of %1 fields runs past its end").arg(count));
  QList<int> places;
  for (int i = 0; i < count; ++i) {
    const qsizetype room = std::min<qsizetype>(r.bytes.size() - pos, kFieldNameLimit);
    const char* name = r.at(pos);
    const auto length = std::find(name, name + room, '\0') - name;
    if (length == room)
      return r.damaged(QStringLiteral("the name of its field %1 does not end").arg(i + 1));
    const QString text = r.codePage.decode(name, length);
    int field = -1;
    for (int f = 0; f < r.fields.size() && field < 0; ++f) {
      if (r.codePage.decode(r.fields[f].name).compare(text, Qt::CaseInsensitive) == 0) field = f;
    }
    const quint8 type = quint8(*r.at(types + 2 * i));
    if (field >= 0 && type != r.fields[field].type)
      return r.damaged(
          QStringLiteral("it gives the field \"%1\" another type than the table's").arg(text));
    const int numbered = le16(r.at(footer + 6 + 2 * i)) - 1;
    if (field < 0 && numbered >= 0 && numbered < r.fields.size() && r.fields[numbered].type == type)
      field = numbered;
    places << field;
    pos += length + 1;
  }
  return places;
}

// The entries from kEntriesStart to `end`, a lookup table's name taking
// `lookupLength` bytes; `places` maps an entry's field to the table's, when
// the file has a field list.
Result<QList<FieldValidity>> entries(const Reader& r, int count, qsizetype end,
                                     const QList<int>* places, int lookupLength) {
  QList<FieldValidity> all;
  qsizetype pos = kEntriesStart;
  for (int i = 0; i < count; ++i) {
    if (!r.has(pos, kEntryFixed) || pos + kEntryFixed > end)
      return r.damaged(
          QStringLiteral("its entry %1 of %2 runs past its end").arg(i + 1).arg(count));
    const char* entry = r.at(pos);
    const int named = quint8(entry[0]);
    const int field = places ? places->value(named, -1) : named;
    if (field < 0 || field >= r.fields.size())
      return r.damaged(
          QStringLiteral("its entry %1 names a field the table does not have").arg(i + 1));
    const RawField& f = r.fields[field];
    FieldValidity rules;
    rules.field = field;
    rules.required = entry[kRequired] != 0;
    pos += kEntryFixed;
    if (le32(entry + kLookupMark) != 0) {
      if (pos + lookupLength > end)
        return r.damaged(QStringLiteral("its entry %1 runs past its end").arg(i + 1));
      const char* name = r.at(pos);
      const auto length = std::find(name, name + kLookupName, '\0') - name;
      rules.lookupTable = r.codePage.decode(name, length);
      rules.lookupFillsAll = (quint8(entry[kLookupFill]) & 0x01) != 0;
      pos += lookupLength;
    }
    for (const auto& [mark, value] :
         {std::pair{kMinimumMark, &rules.minimum}, std::pair{kMaximumMark, &rules.maximum},
          std::pair{kDefaultMark, &rules.defaultValue}}) {
      if (le32(entry + mark) == 0) continue;
      if (pos + f.size > end)
        return r.damaged(QStringLiteral("its entry %1 runs past its end").arg(i + 1));
      auto decoded = decodeValue(r, f, r.at(pos));
      if (!decoded) return decoded.status();
      *value = *decoded;
      pos += f.size;
    }
    const int pictureLength = quint8(entry[1]);
    if (le32(entry + kPictureMark) != 0 && pictureLength > 0) {
      if (pos + pictureLength > end)
        return r.damaged(QStringLiteral("its entry %1 runs past its end").arg(i + 1));
      const char* picture = r.at(pos);
      if (std::find(picture, picture + pictureLength, '\0') != picture + pictureLength - 1)
        return r.damaged(QStringLiteral("the picture of its entry %1 does not end where its "
                                        "length says")
                             .arg(i + 1));
      rules.picture = r.codePage.decode(r.at(pos), pictureLength - 1);
      pos += pictureLength;
    }
    all << rules;
  }
  if (pos != end) {
    constexpr qsizetype kShown = 16;
    const QByteArray after = r.bytes.mid(pos, std::min<qsizetype>(end - pos, kShown));
    return r.damaged(QStringLiteral("its entries end at byte %1, and the %2 bytes from there to "
                                    "byte %3 (%4%5) are of no part known")
                         .arg(pos)
                         .arg(end - pos)
                         .arg(end)
                         .arg(QString::fromLatin1(after.toHex(' ')))
                         .arg(end - pos > kShown ? QStringLiteral(" ...") : QString()));
  }
  return all;
}

}  // namespace

const FieldValidity* ValidityChecks::of(int field) const {
  for (const FieldValidity& rules : fields) {
    if (rules.field == field) return &rules;
  }
  return nullptr;
}

Result<ValidityChecks> readValidityChecks(const QByteArray& bytes, const QList<RawField>& fields,
                                          const CodePage& codePage, const QString& fileName) {
  const Reader r{bytes, fields, codePage, fileName};
  if (bytes.size() > kLargestFile)
    return r.damaged(
        QStringLiteral("it is %1 bytes long, far more than checks take").arg(bytes.size()));
  if (!r.has(0, kEntriesStart))
    return r.damaged(QStringLiteral("it is only %1 bytes long").arg(bytes.size()));
  ValidityChecks checks;
  checks.tableChangeCount = quint8(bytes[0]);
  checks.version = quint8(bytes[1]);
  const int count = quint8(bytes[2]);
  if (checks.version == 0 || checks.version > kLastVersion)
    return Status::error(Status::Code::Unsupported,
                         QStringLiteral("%1 is of a version (%2) of validity checks not known.")
                             .arg(fileName)
                             .arg(checks.version));
  qsizetype end = bytes.size();
  QList<int> places;
  if (checks.version >= kFirstFooterVersion) {
    const qsizetype footer = le32(r.at(0x09));
    const qsizetype integrity = le32(r.at(0x0D));
    if (footer < kEntriesStart || footer > bytes.size())
      return r.damaged(QStringLiteral("its field list is said to start at byte %1").arg(footer));
    if (integrity != 0 && (integrity < kEntriesStart || integrity > footer))
      return r.damaged(
          QStringLiteral("its referential integrity is said to start at byte %1").arg(integrity));
    end = integrity != 0 ? integrity : footer;
    checks.holdsIntegrity = integrity != 0;
    auto named = footerFields(r, footer);
    if (!named) return named.status();
    places = *named;
  }
  const QList<int>* byName = checks.version >= kFirstFooterVersion ? &places : nullptr;
  auto found = entries(r, count, end, byName, kLookupName + kLookupTail);
  if (!found) {
    auto shorter = entries(r, count, end, byName, kLookupName);
    if (!shorter) return found.status();
    found = std::move(shorter);
  }
  checks.fields = *found;
  return checks;
}

QString validityFilePath(const QString& tablePath) {
  return companionFile(tablePath, QStringLiteral("VAL"));
}

Result<ValidityChecks> loadValidityChecks(const QString& tablePath, const QList<RawField>& fields,
                                          const CodePage& codePage) {
  const QString path = validityFilePath(tablePath);
  if (path.isEmpty()) return ValidityChecks{};
  const QString name = QFileInfo(path).fileName();
  auto source = openFileSource(path);
  if (!source) return source.status();
  const qint64 size = (*source)->size();
  if (size > kLargestFile)
    return Status::error(Status::Code::Damaged,
                         QStringLiteral("%1 cannot be read as validity checks: it is %2 bytes "
                                        "long, far more than checks take.")
                             .arg(name)
                             .arg(size));
  QByteArray bytes;
  if (!(*source)->readInto(0, size, bytes))
    return Status::error(Status::Code::IoError, QStringLiteral("%1 cannot be read.").arg(name));
  return readValidityChecks(bytes, fields, codePage, name);
}

QString validityValueText(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::QDate:
      return value.toDate().toString(Qt::ISODate);
    case QMetaType::QTime:
      return value.toTime().toString(Qt::ISODateWithMs);
    case QMetaType::QDateTime:
      return value.toDateTime().toString(Qt::ISODateWithMs);
    case QMetaType::Double:
      return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::Bool:
      return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QByteArray:
      return QString::fromLatin1(value.toByteArray().toHex(' '));
    default:
      return value.toString();
  }
}

QString describeValidity(const FieldValidity& rules) {
  QStringList parts;
  if (rules.required) parts << QStringLiteral("required");
  if (rules.minimum.isValid())
    parts << QStringLiteral("minimum ") + validityValueText(rules.minimum);
  if (rules.maximum.isValid())
    parts << QStringLiteral("maximum ") + validityValueText(rules.maximum);
  if (rules.defaultValue.isValid())
    parts << QStringLiteral("default ") + validityValueText(rules.defaultValue);
  if (!rules.picture.isEmpty()) parts << QStringLiteral("picture ") + rules.picture;
  if (!rules.lookupTable.isEmpty())
    parts << QStringLiteral("lookup table ") + rules.lookupTable +
                 (rules.lookupFillsAll ? QStringLiteral(", filling all corresponding fields")
                                       : QString());
  return parts.isEmpty() ? QStringLiteral("no rules") : parts.join(QStringLiteral("; "));
}

}  // namespace host::paradox
