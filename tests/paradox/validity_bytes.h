#pragma once

// Validity check files made by a test, laid out as readValidityChecks
// expects: entries from 0x35, values in the field's record encoding, and
// for version 9 and later the field list at the end.
#include <QByteArray>
#include <QList>

#include "paradox/paradox_format.h"
#include "paradox/paradox_values.h"

struct ValidityEntry {
  int field = 0;  // as the file names it: the table's field, or its place in the field list
  bool required = false;
  QByteArray minimum;  // encoded values; empty: none
  QByteArray maximum;
  QByteArray defaultValue;
  QByteArray picture;
  QByteArray lookupTable;
  bool fillsAll = false;  // the lookup table fills all corresponding fields
};

inline QByteArray encodedLong(qint32 value) {
  QByteArray bytes(4, '\0');
  host::paradox::encodeLong(bytes.data(), value);
  return bytes;
}

inline QByteArray encodedAlpha(const QByteArray& text, int size) {
  QByteArray bytes = text.left(size);
  bytes.append(size - bytes.size(), '\0');
  return bytes;
}

// `fields` is written as the field list when `version` is 9 or more.
inline QByteArray validityBytes(int version, const QList<ValidityEntry>& entries,
                                const QList<host::paradox::RawField>& fields = {}) {
  using host::paradox::putLe16;
  using host::paradox::putLe32;
  QByteArray bytes(0x35, '\0');
  bytes[0] = char(1);
  bytes[1] = char(version);
  bytes[2] = char(entries.size());
  for (const ValidityEntry& e : entries) {
    QByteArray entry(0x1C, '\0');
    entry[0] = char(e.field);
    entry[1] = char(e.picture.isEmpty() ? 0 : e.picture.size() + 1);
    entry[2] = char(e.required ? 1 : 0);
    entry[3] = char(e.lookupTable.isEmpty() ? 0 : (e.fillsAll ? 3 : 2));
    auto mark = [&](int at, bool on) { putLe32(entry.data() + at, on ? 0x6B000010u : 0); };
    mark(0x04, !e.lookupTable.isEmpty());
    // Older files keep a second mark beside a lookup table's, never "required".
    mark(0x08, !e.lookupTable.isEmpty());
    mark(0x0C, !e.minimum.isEmpty());
    mark(0x10, !e.maximum.isEmpty());
    mark(0x14, !e.defaultValue.isEmpty());
    mark(0x18, !e.picture.isEmpty());
    if (!e.lookupTable.isEmpty()) entry += encodedAlpha(e.lookupTable, 0x1A + 0x36);
    entry += e.minimum + e.maximum + e.defaultValue;
    if (!e.picture.isEmpty()) entry += e.picture + '\0';
    bytes += entry;
  }
  if (version >= 9) {
    putLe32(bytes.data() + 0x09, quint32(bytes.size()));
    QByteArray footer(6, '\0');
    putLe16(footer.data(), quint16(fields.size()));
    for (int i = 0; i < fields.size(); ++i) {
      char order[2];
      putLe16(order, quint16(i + 1));
      footer.append(order, 2);
    }
    for (const auto& f : fields) footer += char(f.type) + QByteArray(1, char(f.size));
    footer += QByteArray(0x4F, '\0');
    for (const auto& f : fields) footer += f.name + '\0';
    bytes += footer;
  }
  return bytes;
}
