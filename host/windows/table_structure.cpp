#include "host/windows/table_structure.h"

#include <QCoreApplication>
#include <QSet>

#include "paradox/plural.h"

namespace host {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("TableStructure", text); }

Status problem(const QString& text) { return Status::error(Status::Code::Invalid, text); }

}  // namespace

const QList<FieldType>& allFieldTypes() {
  static const QList<FieldType> kTypes = {
      FieldType::Alpha,         FieldType::Number,    FieldType::Money,   FieldType::Short,
      FieldType::Long,          FieldType::AutoInc,   FieldType::Bcd,     FieldType::Date,
      FieldType::Time,          FieldType::Timestamp, FieldType::Logical, FieldType::Memo,
      FieldType::FormattedMemo, FieldType::Binary,    FieldType::Graphic, FieldType::Ole,
      FieldType::Bytes};
  return kTypes;
}

QStringList paradoxLevels() {
  return {QStringLiteral("3.0"), QStringLiteral("3.5"), QStringLiteral("4.x"),
          QStringLiteral("5.x"), QStringLiteral("7.x")};
}

bool hasSize(FieldType type) {
  return type == FieldType::Alpha || type == FieldType::Bytes || type == FieldType::Bcd;
}

int smallestSize(FieldType type) { return type == FieldType::Bcd ? 0 : 1; }

int largestSize(FieldType type) { return type == FieldType::Bcd ? 32 : 255; }

bool canBeKey(FieldType type) {
  switch (type) {
    case FieldType::Memo:
    case FieldType::FormattedMemo:
    case FieldType::Binary:
    case FieldType::Graphic:
    case FieldType::Ole:
    case FieldType::Bytes:
    case FieldType::Logical:
      return false;
    default:
      return true;
  }
}

Result<TableDef> structureOf(const QString& tableName, const QList<EditedField>& fields) {
  if (fields.isEmpty()) return problem(tr("A table needs at least one field."));
  TableDef def;
  def.name = tableName;
  QSet<QString> names;
  bool keyEnded = false;
  for (int i = 0; i < fields.size(); ++i) {
    const EditedField& field = fields[i];
    const QString name = field.def.name.trimmed();
    const QString where = tr("Field %1").arg(i + 1);
    if (name.isEmpty()) return problem(tr("%1 has no name.").arg(where));
    if (name.size() > kParadoxFieldNameLength) {
      return problem(tr("The field name \"%1\" is longer than %2 characters.")
                         .arg(name)
                         .arg(kParadoxFieldNameLength));
    }
    if (names.contains(name.toLower())) {
      return problem(tr("Two fields are named \"%1\".").arg(name));
    }
    names.insert(name.toLower());
    const FieldType type = field.def.type;
    if (hasSize(type) &&
        (field.def.width < smallestSize(type) || field.def.width > largestSize(type))) {
      return problem(tr("The size of \"%1\" must be from %2 to %3.")
                         .arg(name)
                         .arg(smallestSize(type))
                         .arg(largestSize(type)));
    }
    if (field.key) {
      if (keyEnded) {
        return problem(
            tr("The key fields must come first: \"%1\" follows a field that is not in the key.")
                .arg(name));
      }
      if (!canBeKey(type)) {
        return problem(tr("\"%1\" is a %2 field, which cannot be part of the key.")
                           .arg(name, fieldTypeName(type)));
      }
      ++def.keyFields;
    } else {
      keyEnded = true;
    }
    FieldDef out = field.def;
    out.name = name;
    // A blob field's width is the part of its value kept in the record.
    if (!hasSize(type) && !isKeptInBlobFile(type)) out.width = 0;
    def.fields.append(out);
  }
  return def;
}

QList<EditedField> editedFieldsOf(const TableDef& current) {
  QList<EditedField> fields;
  for (int i = 0; i < current.fields.size(); ++i) {
    fields.append({current.fields[i], i, i < current.keyFields});
  }
  return fields;
}

QStringList lossesOf(const TableDef& current, const QList<EditedField>& next,
                     const std::function<qint64(int field, int width)>& longerThan) {
  QStringList losses;
  QSet<int> kept;
  for (const EditedField& field : next) {
    if (field.origin < 0 || field.origin >= current.fields.size()) continue;
    kept.insert(field.origin);
    const FieldDef& old = current.fields[field.origin];
    const bool shrinks = (old.type == FieldType::Alpha || old.type == FieldType::Bytes) &&
                         field.def.width < old.width;
    if (!shrinks) continue;
    if (const qint64 cut = longerThan(field.origin, field.def.width); cut > 0) {
      losses << tr("%1 of \"%2\" %3 longer than %4 and will be cut to that length.")
                    .arg(paradox::counted(cut, tr("value"), tr("values")))
                    .arg(old.name)
                    .arg(field.def.width);
    }
  }
  for (int i = 0; i < current.fields.size(); ++i) {
    if (!kept.contains(i)) {
      losses
          << tr("The field \"%1\" is removed, and every value in it.").arg(current.fields[i].name);
    }
  }
  return losses;
}

}  // namespace host
