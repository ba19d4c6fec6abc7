#pragma once

#include <QByteArray>
#include <QVariant>

#include "paradox/table_def.h"

namespace host {

// The order of values in a field: NULL before any value, text without regard
// to case first and with it to break ties, numbers, dates and times by
// value. A key is bytes that compare with memcmp as the values sort, so a
// sort of many fields is a sort of byte strings.

// Appends the key of `value` in a field of `type` to `out`; a descending
// key sorts the other way.
void appendSortKey(FieldType type, const QVariant& value, bool descending, QByteArray& out);
// -1, 0 or 1 as key `a` sorts before, with or after key `b`.
int compareSortKeys(const QByteArray& a, const QByteArray& b);
// -1, 0 or 1 as `a` sorts before, with or after `b` in a field of `type`.
int compareForSort(FieldType type, const QVariant& a, const QVariant& b);

}  // namespace host
