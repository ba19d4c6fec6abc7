#pragma once

#include <QList>
#include <QVariantList>

#include "paradox/foreign_table.h"

namespace host::query {

// Rows held in memory as a table: a query's answer worked out whole, the
// records of an auxiliary table.
class RowsTable : public ForeignTable {
 public:
  RowsTable(TableDef def, ForeignTableInfo info, QList<QVariantList> rows)
      : m_def(std::move(def)), m_info(std::move(info)), m_rows(std::move(rows)) {
    m_info.rows = m_rows.size();
  }
  const TableDef& definition() const override { return m_def; }
  const ForeignTableInfo& info() const override { return m_info; }
  qint64 rowCount() const override { return m_rows.size(); }
  Result<QVariantList> row(qint64 index) override { return m_rows[index]; }

 private:
  TableDef m_def;
  ForeignTableInfo m_info;
  QList<QVariantList> m_rows;
};

}  // namespace host::query
