#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "paradox/status.h"
#include "paradox/table_def.h"

namespace host {

// One field as the create-table and restructure dialogs edit it.
struct EditedField {
  FieldDef def;
  int origin = -1;  // index of the field in the table being restructured; -1 for a new field
  bool key = false;
};

// Every field type, in the order the dialogs offer them.
const QList<FieldType>& allFieldTypes();
// The levels of Paradox table the dialogs offer, oldest first ("3.0" ... "7.x").
QStringList paradoxLevels();

// Whether a field of `type` has a size the user chooses, and its bounds
// (for BCD the size is the number of decimals).
bool hasSize(FieldType type);
int smallestSize(FieldType type);
int largestSize(FieldType type);
// Types that cannot be part of a key.
bool canBeKey(FieldType type);

// The longest field name a Paradox table holds.
constexpr int kParadoxFieldNameLength = 25;

// The table the user defined, or the first problem with it named plainly:
// no field, an empty or repeated name, a size out of bounds, key fields that
// do not come first or cannot be keys.
Result<TableDef> structureOf(const QString& tableName, const QList<EditedField>& fields);

// The fields of `current` as the dialogs start editing them.
QList<EditedField> editedFieldsOf(const TableDef& current);

// Sentences that say what data a change of `current` to `next` drops or
// cuts, counted over the table's rows by `longerThan(field, width)`, which
// answers how many values of the old field are longer than `width`.
QStringList lossesOf(const TableDef& current, const QList<EditedField>& next,
                     const std::function<qint64(int field, int width)>& longerThan);

}  // namespace host
