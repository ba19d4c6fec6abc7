#include "paradox/table_def.h"

namespace host {

QString fieldTypeName(FieldType type) {
  switch (type) {
    case FieldType::Alpha:
      return QStringLiteral("Alpha");
    case FieldType::Number:
      return QStringLiteral("Number");
    case FieldType::Money:
      return QStringLiteral("Money");
    case FieldType::Short:
      return QStringLiteral("Short");
    case FieldType::Long:
      return QStringLiteral("Long");
    case FieldType::AutoInc:
      return QStringLiteral("AutoInc");
    case FieldType::Bcd:
      return QStringLiteral("BCD");
    case FieldType::Date:
      return QStringLiteral("Date");
    case FieldType::Time:
      return QStringLiteral("Time");
    case FieldType::Timestamp:
      return QStringLiteral("Timestamp");
    case FieldType::Logical:
      return QStringLiteral("Logical");
    case FieldType::Memo:
      return QStringLiteral("Memo");
    case FieldType::FormattedMemo:
      return QStringLiteral("Formatted memo");
    case FieldType::Binary:
      return QStringLiteral("Binary");
    case FieldType::Graphic:
      return QStringLiteral("Graphic");
    case FieldType::Bytes:
      return QStringLiteral("Bytes");
    case FieldType::Ole:
      return QStringLiteral("OLE");
  }
  return {};
}

int TableDef::indexOf(const QString& field) const {
  for (int i = 0; i < fields.size(); ++i) {
    if (fields[i].name.compare(field, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

bool isKeptInBlobFile(FieldType type) {
  return type == FieldType::Memo || type == FieldType::FormattedMemo || type == FieldType::Binary ||
         type == FieldType::Graphic || type == FieldType::Ole;
}

bool holdsBytes(FieldType type) {
  return type == FieldType::FormattedMemo || type == FieldType::Binary ||
         type == FieldType::Graphic || type == FieldType::Bytes || type == FieldType::Ole;
}

bool holdsDouble(FieldType type) { return type == FieldType::Number || type == FieldType::Money; }

bool isNumeric(FieldType type) {
  return holdsDouble(type) || type == FieldType::Short || type == FieldType::Long ||
         type == FieldType::AutoInc || type == FieldType::Bcd;
}

}  // namespace host
