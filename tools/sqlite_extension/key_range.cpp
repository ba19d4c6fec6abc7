#include "tools/sqlite_extension/key_range.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTime>
#include <cmath>
#include <cstring>

#include "host/export/sqlite_value.h"
#include "paradox/key_index.h"
#include "paradox/paradox_table.h"
#include "paradox/paradox_writer.h"

namespace vardeck_sql {

using host::FieldType;

bool bytesSortAsValues(FieldType type, bool asciiOrder) {
  switch (type) {
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc:
    case FieldType::Number:
    case FieldType::Money:
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::Timestamp:
    case FieldType::Logical:
      return true;
    case FieldType::Alpha:
      return asciiOrder;
    default:
      return false;
  }
}

namespace {

bool isAscii(const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() > 0x7F) return false;
  }
  return true;
}

// `value` as the field's own value, when SQLite's comparison of the column
// with `value` orders rows as the field's bytes do.
std::optional<QVariant> fieldValue(const host::FieldDef& field, const QVariant& value,
                                   BoundKind kind) {
  const bool isInteger = value.typeId() == QMetaType::LongLong;
  const bool isReal = value.typeId() == QMetaType::Double;
  const bool isText = value.typeId() == QMetaType::QString;
  if (holdsDouble(field.type)) {
    if (!isInteger && !isReal) return std::nullopt;
    const double number = value.toDouble();
    if (isInteger && qint64(number) != value.toLongLong()) return std::nullopt;
    if (std::isnan(number)) return std::nullopt;
    return QVariant(number);
  }
  switch (field.type) {
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc: {
      if (!isInteger && !isReal) return std::nullopt;
      const double number = value.toDouble();
      // Paradox keeps the most negative value of each width for NULL.
      const double most = field.type == FieldType::Short ? 32767 : 2147483647;
      if (std::floor(number) != number || std::fabs(number) > most) return std::nullopt;
      if (isInteger && std::fabs(double(value.toLongLong())) > most) return std::nullopt;
      return field.type == FieldType::Short ? QVariant(int(qint16(number))) : QVariant(int(number));
    }
    case FieldType::Logical:
      if (!isInteger || (value.toLongLong() != 0 && value.toLongLong() != 1)) return std::nullopt;
      return QVariant(value.toLongLong() == 1);
    case FieldType::Alpha:
      if (!isText || value.toString().size() > field.width) return std::nullopt;
      if (kind != BoundKind::Equal && !isAscii(value.toString())) return std::nullopt;
      return value;
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::Timestamp: {
      if (!isText) return std::nullopt;
      const QString text = value.toString();
      QVariant parsed;
      if (field.type == FieldType::Date)
        parsed = QDate::fromString(text, Qt::ISODate);
      else if (field.type == FieldType::Time)
        parsed = QTime::fromString(text, Qt::ISODateWithMs);
      else
        parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
      // Only a text that is exactly the column's text for some value sorts
      // among the column's texts as that value does among the values.
      if (host::exporting::sqliteValue(field, parsed) != QVariant(text)) return std::nullopt;
      return parsed;
    }
    default:
      return std::nullopt;
  }
}

// Tables before 4.x name no sort order; their code 0 is the one later
// headers name "ascii", as tables that have both show.
constexpr int kSortOrderOffset = 0x29;

}  // namespace

bool sortsAsAscii(const host::paradox::Header& header, const QString& path) {
  if (!header.sortOrderName.isEmpty())
    return header.sortOrderName.compare("ascii", Qt::CaseInsensitive) == 0;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || !file.seek(kSortOrderOffset)) return false;
  const QByteArray code = file.read(1);
  return code.size() == 1 && code[0] == '\0';
}

KeyShape keyShapeOf(host::paradox::ParadoxTable& table, const QString& path) {
  KeyShape shape;
  shape.def = table.definition();
  const auto& header = table.header();
  shape.asciiOrder = sortsAsAscii(header, path);
  const bool asciiOrder = shape.asciiOrder;
  const int keyFields = qMin(shape.def.keyFields, int(header.fields.size()));
  for (int i = 0; i < keyFields; ++i) shape.sizes << header.fields[i].size;
  while (shape.searchable < keyFields &&
         bytesSortAsValues(shape.def.fields[shape.searchable].type, asciiOrder))
    ++shape.searchable;
  return shape;
}

bool appendKeyBytes(const KeyShape& shape, int field, const QVariant& value, BoundKind kind,
                    int codePage, QByteArray& out) {
  if (field < 0 || field >= shape.searchable) return false;
  return appendFieldBytes(shape.def.fields[field], shape.sizes[field], value, kind, codePage, out);
}

bool appendFieldBytes(const host::FieldDef& def, int size, const QVariant& value, BoundKind kind,
                      int codePage, QByteArray& out) {
  // An integer for an integer field, the inner side of most joins on a key,
  // is put in the field's bytes (big-endian, the sign bit flipped) without
  // the QVariants between; Paradox keeps each width's most negative for NULL.
  const bool shortField = def.type == FieldType::Short;
  if (value.typeId() == QMetaType::LongLong &&
      (shortField || def.type == FieldType::Long || def.type == FieldType::AutoInc) &&
      size == (shortField ? 2 : 4)) {
    const qint64 number = *static_cast<const qint64*>(value.constData());
    const qint64 most = shortField ? 32767 : 2147483647;
    if (number < -most || number > most) return false;
    const quint32 flipped =
        shortField ? quint32(quint16(number) ^ 0x8000u) : quint32(number) ^ 0x80000000u;
    char bytes[4];
    for (int i = 0; i < size; ++i) bytes[i] = char((flipped >> (8 * (size - 1 - i))) & 0xFF);
    out.append(bytes, size);
    return true;
  }
  const auto own = fieldValue(def, value, kind);
  if (!own) return false;
  auto bytes = host::paradox::storedValue(def, *own, codePage);
  if (!bytes || bytes->size() != size) return false;
  out += *bytes;
  return true;
}

std::optional<QByteArray> keyBytes(const KeyShape& shape, int field, const QVariant& value,
                                   BoundKind kind, int codePage) {
  QByteArray bytes;
  if (!appendKeyBytes(shape, field, value, kind, codePage, bytes)) return std::nullopt;
  return bytes;
}

namespace {

// How far a search looks beside the row of the search before it: rows up
// to 2^8 away.
constexpr int kNearSteps = 8;

// The first row of the data block whose key range takes in `bound`, by
// the primary index: the bound's key, filled out to the index's key size
// with the least bytes (or, when `past`, the most), goes down the tree.
std::optional<qint64> startOf(const host::paradox::KeyIndex* index, const KeyBound& bound,
                              bool past, qint64 rows) {
  if (index == nullptr || bound.bytes.size() > index->keySize()) return std::nullopt;
  const QByteArray key =
      bound.bytes + QByteArray(index->keySize() - bound.bytes.size(), past ? '\xff' : '\0');
  const auto first = index->firstRowNear(key);
  if (!first || *first < 0 || *first >= rows) return std::nullopt;
  return *first;
}

// The first row whose key begins above `bound` when `past`, else the first
// whose key does not begin below it. The primary index, where there is one,
// says where to start: from there the rows are searched in steps that
// double, so a wrong index costs time, never a wrong row.
host::Result<qint64> firstRowPast(host::paradox::ParadoxTable& table,
                                  const host::paradox::KeyIndex* index, const KeyBound& bound,
                                  bool past, std::optional<qint64> near) {
  const qint64 rows = table.rowCount();
  auto before = [&](qint64 i) -> host::Result<bool> {
    auto record = table.recordData(i);
    if (!record) return record.status();
    if (table.header().recordSize < bound.bytes.size())
      return host::Status::error(
          host::Status::Code::Damaged,
          QStringLiteral("A record of %1 is shorter than its key").arg(table.definition().name));
    const int order = std::memcmp(*record, bound.bytes.constData(), size_t(bound.bytes.size()));
    return order < 0 || (past && order == 0);
  };
  // Every row before `low` is before the bound; none from `high` on is.
  qint64 low = 0;
  qint64 high = rows;
  // From `hint`, rows in steps that double, at most `steps` of them;
  // answers whether the bound was passed.
  auto gallop = [&](qint64 hint, int steps) -> host::Result<bool> {
    if (hint < low || hint >= high) return false;
    auto at = before(hint);
    if (!at) return at.status();
    const qint64 direction = *at ? 1 : -1;
    if (*at)
      low = hint + 1;
    else
      high = hint;
    for (qint64 step = 1; steps-- > 0; step *= 2) {
      const qint64 probe = hint + direction * step;
      if (probe < low || probe >= high) return true;
      auto is = before(probe);
      if (!is) return is.status();
      if (*is)
        low = probe + 1;
      else
        high = probe;
      if (*is != *at) return true;
    }
    return false;
  };
  // A row found just before (the next key of a join in key order) is
  // looked beside first, and only then is the index asked.
  bool found = false;
  if (near) {
    auto passed = gallop(*near, kNearSteps);
    if (!passed) return passed.status();
    found = *passed;
  }
  if (!found) {
    if (const auto hint = startOf(index, bound, past, rows)) {
      auto passed = gallop(*hint, 64);
      if (!passed) return passed.status();
    }
  }
  while (low < high) {
    const qint64 middle = low + (high - low) / 2;
    auto is = before(middle);
    if (!is) return is.status();
    if (*is)
      low = middle + 1;
    else
      high = middle;
  }
  return low;
}

}  // namespace

host::Result<RowSpan> rowsBetween(host::paradox::ParadoxTable& table,
                                  const host::paradox::KeyIndex* index,
                                  const std::optional<KeyBound>& lower,
                                  const std::optional<KeyBound>& upper,
                                  std::optional<qint64> near) {
  RowSpan span{0, table.rowCount()};
  if (lower) {
    auto first = firstRowPast(table, index, *lower, !lower->inclusive, near);
    if (!first) return first.status();
    span.first = *first;
  }
  if (upper) {
    // The end is searched from the first row: the rows of one key lie
    // together, and a range's end is often near its start.
    auto end = firstRowPast(table, index, *upper, upper->inclusive,
                            lower ? std::optional<qint64>(span.first) : near);
    if (!end) return end.status();
    span.end = qMax(span.first, *end);
  }
  return span;
}

host::Result<RowSpan> rowWithKey(host::paradox::ParadoxTable& table,
                                 const host::paradox::KeyIndex* index, const QByteArray& key,
                                 std::optional<qint64> near) {
  auto first = firstRowPast(table, index, KeyBound{key, true}, false, near);
  if (!first) return first.status();
  if (*first >= table.rowCount()) return RowSpan{*first, *first};
  auto record = table.recordData(*first);
  if (!record) return record.status();
  const bool found = std::memcmp(*record, key.constData(), size_t(key.size())) == 0;
  return RowSpan{*first, *first + (found ? 1 : 0)};
}

}  // namespace vardeck_sql
