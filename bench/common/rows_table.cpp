#include "bench/common/rows_table.h"

host::TableDef rowsTable(const QString& name) {
  using host::FieldType;
  return {name,
          {{QStringLiteral("Id"), FieldType::Long, 0},
           {QStringLiteral("Name"), FieldType::Alpha, 30},
           {QStringLiteral("City"), FieldType::Alpha, 20},
           {QStringLiteral("Since"), FieldType::Date, 0},
           {QStringLiteral("Balance"), FieldType::Money, 0},
           {QStringLiteral("Active"), FieldType::Logical, 0}},
          1};
}
