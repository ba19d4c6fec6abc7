#pragma once

#include <QVariant>
#include <QVariantList>

#include "paradox/status.h"
#include "paradox/table_def.h"

namespace vardeck_sql {

// A value SQLite gives for `field` (as valueOf() reads it) as the engine
// posts it: text for Alpha, Memo and BCD, whole numbers, doubles, ISO 8601
// dates, times and timestamps, 0 or 1 (or true/false) for a logical, bytes
// for the blob types. What does not read exactly as the field's type is
// refused (Invalid), naming the field and the value: nothing is rounded or
// cut on the way.
host::Result<QVariant> postedValue(const host::FieldDef& field, const QVariant& value);

}  // namespace vardeck_sql
