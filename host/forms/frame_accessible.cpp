#include "host/forms/frame_accessible.h"

#include "host/forms/table_frame_widget.h"

namespace host {
namespace {

// One cell of the rows a frame shows: (slot, column) of its record rows.
class CellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
 public:
  CellAccessible(FrameAccessible* table, int slot, int column)
      : m_table(table), m_slot(slot), m_column(column) {}

  bool isValid() const override { return m_table->isValid() && m_slot < m_table->rowCount(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return m_table->window(); }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override { return m_table; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name || !isValid()) return {};
    return frame()->cellText(frame()->topRow() + m_slot, m_column);
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    const QRect field = frame()->fieldRect(m_column, m_slot);
    return QRect(frame()->mapToGlobal(field.topLeft()), field.size());
  }
  QAccessible::Role role() const override { return QAccessible::Cell; }
  QAccessible::State state() const override {
    QAccessible::State state;
    state.selectable = true;
    state.focusable = true;
    state.selected = isSelected();
    state.focused = state.selected && frame()->hasFocus() && frame()->currentColumn() == m_column;
    state.readOnly = true;
    return state;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::TableCellInterface
               ? static_cast<QAccessibleTableCellInterface*>(this)
               : nullptr;
  }

  bool isSelected() const override {
    return isValid() && frame()->topRow() + m_slot == frame()->currentRow();
  }
  QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
  QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
  int columnIndex() const override { return m_column; }
  int rowIndex() const override { return m_slot; }
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QAccessibleInterface* table() const override { return m_table; }

 private:
  TableFrameWidget* frame() const { return m_table->frame(); }
  FrameAccessible* m_table;
  int m_slot;
  int m_column;
};

}  // namespace

FrameAccessible::FrameAccessible(TableFrameWidget* frame)
    : QAccessibleWidget(frame, QAccessible::Table) {}

FrameAccessible::~FrameAccessible() {
  for (const auto& [cell, id] : m_cells) QAccessible::deleteAccessibleInterface(id);
}

TableFrameWidget* FrameAccessible::frame() const {
  return static_cast<TableFrameWidget*>(widget());
}

void* FrameAccessible::interface_cast(QAccessible::InterfaceType type) {
  if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

QString FrameAccessible::text(QAccessible::Text t) const {
  if (t == QAccessible::Description && !frame()->emptyText().isEmpty())
    return frame()->emptyText();
  return QAccessibleWidget::text(t);
}

int FrameAccessible::rowCount() const { return frame()->shownRows(); }
int FrameAccessible::columnCount() const { return frame()->columnCount(); }
int FrameAccessible::childCount() const { return rowCount() * columnCount(); }

QAccessibleInterface* FrameAccessible::cellAt(int row, int column) const {
  if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount()) return nullptr;
  auto& id = m_cells[{row, column}];
  if (!id)
    id = QAccessible::registerAccessibleInterface(
        new CellAccessible(const_cast<FrameAccessible*>(this), row, column));
  return QAccessible::accessibleInterface(id);
}

QAccessibleInterface* FrameAccessible::child(int index) const {
  const int columns = columnCount();
  return columns > 0 && index >= 0 ? cellAt(index / columns, index % columns) : nullptr;
}

int FrameAccessible::indexOfChild(const QAccessibleInterface* child) const {
  if (!child || child->parent() != this) return -1;
  auto* cell = const_cast<QAccessibleInterface*>(child)->tableCellInterface();
  return cell ? cell->rowIndex() * columnCount() + cell->columnIndex() : -1;
}

QAccessibleInterface* FrameAccessible::focusChild() const {
  const int slot = frame()->currentRow() - frame()->topRow();
  return frame()->hasFocus() ? cellAt(slot, std::max(0, frame()->currentColumn())) : nullptr;
}

QAccessibleInterface* FrameAccessible::childAt(int x, int y) const {
  const QPoint at = frame()->mapFromGlobal(QPoint(x, y));
  for (int row = 0; row < rowCount(); ++row) {
    for (int column = 0; column < columnCount(); ++column) {
      if (frame()->fieldRect(column, row).contains(at)) return cellAt(row, column);
    }
  }
  return nullptr;
}

int FrameAccessible::selectedCellCount() const { return selectedRowCount() * columnCount(); }

QList<QAccessibleInterface*> FrameAccessible::selectedCells() const {
  QList<QAccessibleInterface*> cells;
  for (int row : selectedRows()) {
    for (int column = 0; column < columnCount(); ++column) cells << cellAt(row, column);
  }
  return cells;
}

QString FrameAccessible::columnDescription(int column) const {
  return frame()->columnTitle(column);
}

int FrameAccessible::selectedRowCount() const { return int(selectedRows().size()); }

QList<int> FrameAccessible::selectedRows() const {
  const int slot = frame()->currentRow() - frame()->topRow();
  if (frame()->currentRow() < 0 || slot < 0 || slot >= rowCount()) return {};
  return {slot};
}

bool FrameAccessible::isRowSelected(int row) const { return selectedRows().contains(row); }

bool FrameAccessible::selectRow(int row) {
  if (row < 0 || row >= rowCount()) return false;
  frame()->setCurrentRow(frame()->topRow() + row);
  return true;
}

}  // namespace host
