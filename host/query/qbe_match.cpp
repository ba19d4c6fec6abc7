#include "host/query/qbe_match.h"

namespace host::query {

int compareOp(Op op, int c) {
  switch (op) {
    case Op::Equal:
      return c == 0;
    case Op::NotEqual:
      return c != 0;
    case Op::Less:
      return c < 0;
    case Op::LessEqual:
      return c <= 0;
    case Op::Greater:
      return c > 0;
    case Op::GreaterEqual:
      return c >= 0;
  }
  return false;
}

bool rowMeets(const RowSpec& row, const QVariantList& values, const TableDef& def,
              Elements& elements, const QSet<QString>& boundHere) {
  for (const FieldCondition& c : row.conditions) {
    if (!c.condition.matches(values.value(c.field))) return false;
  }
  for (const auto& [field, element] : row.bindings) {
    const QVariant value = values.value(field);
    if (isNullValue(value)) return false;  // a blank joins nothing
    auto it = elements.find(element);
    if (it == elements.end()) {
      elements.insert(element, value);
    } else if (compareForSort(def.fields[field].type, *it, value) != 0) {
      return false;
    }
  }
  for (const ElementCompare& c : row.compares) {
    if (!boundHere.contains(c.element)) continue;
    const QVariant value = values.value(c.field);
    if (isNullValue(value)) return false;
    if (!compareOp(c.op,
                   compareForSort(def.fields[c.field].type, value, elements.value(c.element))))
      return false;
  }
  return true;
}

QString keyText(const QList<QVariant>& values) {
  QString key;
  for (const QVariant& v : values) {
    key += isNullValue(v) ? QStringLiteral("\x01") : v.toString();
    key += QChar(0x1F);
  }
  return key;
}

}  // namespace host::query
