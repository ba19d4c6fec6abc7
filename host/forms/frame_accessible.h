#pragma once

#include <QAccessibleWidget>
#include <map>
#include <utility>

namespace host {

class TableFrameWidget;

// A table frame as a screen reader sees it: a table of the record rows it
// shows, one cell per column and row, the current row's cells selected.
// Only the rows shown are cells, so a range of millions costs nothing.
class FrameAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  explicit FrameAccessible(TableFrameWidget* frame);
  ~FrameAccessible() override;

  void* interface_cast(QAccessible::InterfaceType type) override;
  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* focusChild() const override;
  QAccessibleInterface* childAt(int x, int y) const override;
  QString text(QAccessible::Text t) const override;

  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  QAccessibleInterface* cellAt(int row, int column) const override;
  int selectedCellCount() const override;
  QList<QAccessibleInterface*> selectedCells() const override;
  QString columnDescription(int column) const override;
  QString rowDescription(int) const override { return {}; }
  int selectedColumnCount() const override { return 0; }
  int selectedRowCount() const override;
  int columnCount() const override;
  int rowCount() const override;
  QList<int> selectedColumns() const override { return {}; }
  QList<int> selectedRows() const override;
  bool isColumnSelected(int) const override { return false; }
  bool isRowSelected(int row) const override;
  bool selectRow(int row) override;
  bool selectColumn(int) override { return false; }
  bool unselectRow(int) override { return false; }
  bool unselectColumn(int) override { return false; }
  void modelChange(QAccessibleTableModelChangeEvent*) override {}

  TableFrameWidget* frame() const;

 private:
  mutable std::map<std::pair<int, int>, QAccessible::Id> m_cells;
};

}  // namespace host
