#include "host/export/sqlite_value.h"

#include "host/export/exact_text.h"

namespace host::exporting {

QString sqliteColumnType(FieldType type) {
  if (holdsDouble(type)) return QStringLiteral("REAL");
  switch (type) {
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc:
    case FieldType::Logical:
      return QStringLiteral("INTEGER");
    default:
      return holdsBytes(type) ? QStringLiteral("BLOB") : QStringLiteral("TEXT");
  }
}

QVariant sqliteValue(const FieldDef& field, const QVariant& value) {
  if (isNull(value)) return {};
  if (holdsDouble(field.type)) return value.toDouble();
  switch (field.type) {
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc:
      return value.toLongLong();
    case FieldType::Logical:
      return qint64(value.toBool());
    default:
      if (holdsBytes(field.type)) return value.toByteArray();
      return exactText(field, value);
  }
}

}  // namespace host::exporting
