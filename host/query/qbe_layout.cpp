#include "host/query/qbe_layout.h"

namespace host::query {

namespace {

bool holdsNumbers(FieldType type) {
  return type == FieldType::Short || type == FieldType::Long || type == FieldType::AutoInc ||
         type == FieldType::Number || type == FieldType::Money;
}

}  // namespace

bool joinsRows(const RowSpec& row) {
  return row.action != RowSpec::Action::Insert && row.action != RowSpec::Action::Set;
}

Layout::Layout(const Plan& plan, const Plan& shownBy, bool allFields) {
  const int count = int(plan.tables.size());
  for (bool inclusive : {true, false})
    for (int t = 0; t < count; ++t)
      if (plan.tables[size_t(t)].rows.first().inclusive == inclusive) m_order << t;
  for (int t = 0; t < count; ++t) {
    const TableSpec& source = plan.tables[size_t(t)];
    const int fieldCount = int(source.table->definition().fields.size());
    m_tableFieldCounts << fieldCount;
    QList<bool> kept(fieldCount, allFields);
    auto keep = [&](int field) {
      if (field >= 0 && field < fieldCount) kept[field] = true;
    };
    for (const RowSpec& row : source.rows) {
      for (const auto& binding : row.bindings) keep(binding.first);
      for (const ElementCompare& c : row.compares) keep(c.field);
      for (const SetCompare& c : row.setCompares) keep(c.field);
      for (int field : row.groupBy) keep(field);
    }
    for (const Plan* columnsOf : {&plan, &shownBy})
      for (const Column& c : columnsOf->columns)
        if (c.kind != Column::Kind::Calc && c.table == t) keep(c.field);
    m_base << m_width++;
    QList<int> fields;
    QList<int> at(fieldCount, -1);
    for (int f = 0; f < fieldCount; ++f) {
      if (!kept[f]) continue;
      fields << f;
      at[f] = m_width++;
    }
    m_fields << fields;
    m_at << at;
  }
  for (const int t : m_order) {
    const RowSpec& row = plan.tables[size_t(t)].rows.first();
    if (!joinsRows(row)) continue;
    const TableDef& def = plan.tables[size_t(t)].table->definition();
    for (const auto& [field, element] : row.bindings) {
      m_sources[element] << qMakePair(t, field);
      const bool numbers = holdsNumbers(def.fields[field].type);
      m_numeric[element] = m_numeric.value(element, true) && numbers;
    }
  }
}

QVariantList Layout::start() const {
  QVariantList flat(m_width);
  for (const int base : m_base) flat[base] = qint64(-1);
  return flat;
}

QList<Layout::Place> Layout::places(const QString& element) const {
  QList<Place> places;
  for (const auto& [table, field] : m_sources.value(element))
    places << Place{m_base[table], m_at[table].value(field, -1)};
  return places;
}

Elements Layout::elements(const QVariantList& flat) const {
  Elements all;
  for (auto it = m_sources.begin(); it != m_sources.end(); ++it) {
    const QVariant v = element(flat, it.key());
    if (v.isValid()) all.insert(it.key(), v);
  }
  return all;
}

Tuple Layout::tuple(const QVariantList& flat) const {
  Tuple tuple;
  for (int t = 0; t < m_base.size(); ++t) {
    const qint64 row = index(flat, t);
    tuple.indices << row;
    QVariantList values;
    if (row >= 0) {
      values.resize(m_tableFieldCounts[t]);
      for (const int f : m_fields[t]) values[f] = flat[m_at[t][f]];
    }
    tuple.rows << values;
  }
  tuple.elements = elements(flat);
  return tuple;
}

}  // namespace host::query
