#pragma once

#include <memory>

#include "host/tables/view/row_map.h"
#include "paradox/foreign_table.h"

namespace host {

// A table as a window shows it: all its rows in table order, or the rows a
// filter kept in the order a sort gave (a RowMap). Reads go to the table.
class TableView : public ForeignTable {
 public:
  explicit TableView(std::unique_ptr<ForeignTable> table) : m_table(std::move(table)) {}

  const TableDef& definition() const override { return m_table->definition(); }
  const ForeignTableInfo& info() const override { return m_table->info(); }
  qint64 rowCount() const override { return m_rows ? m_rows->size() : m_table->rowCount(); }
  Result<QVariantList> row(qint64 index) override { return m_table->row(tableRow(index)); }

  // The table's own row number of the view's row `index`.
  qint64 tableRow(qint64 index) const { return m_rows ? m_rows->at(index) : index; }
  qint64 tableRowCount() const { return m_table->rowCount(); }
  // Null: every row in table order.
  void setRows(std::shared_ptr<const RowMap> rows) { m_rows = std::move(rows); }
  const std::shared_ptr<const RowMap>& rows() const { return m_rows; }
  ForeignTable& table() { return *m_table; }

 private:
  std::unique_ptr<ForeignTable> m_table;
  std::shared_ptr<const RowMap> m_rows;
};

}  // namespace host
