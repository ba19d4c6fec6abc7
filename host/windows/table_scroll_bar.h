#pragma once

#include <QPointer>
#include <QScrollBar>
#include <functional>

class QTableView;

namespace host {

class ForeignTableModel;

// The grid's vertical scroll bar over the whole table. The grid's model
// shows a window of the table's rows, so the grid's own bar (hidden) spans
// only that window; this bar's value stands for the table row at the top of
// the grid, whatever the table's size.
class TableScrollBar : public QScrollBar {
  Q_OBJECT

 public:
  // `showTop` makes the table row it is given the grid's top row.
  TableScrollBar(QTableView* grid, std::function<void(qint64 top)> showTop,
                 QWidget* parent = nullptr);

  // Follows `model`, the grid's model or the one under it.
  void setModel(ForeignTableModel* model);
  // The table row the bar's `value` stands for, and back.
  qint64 rowAt(int value) const;
  int valueOf(qint64 row) const;
  // Sets the bar from the grid: its range from the table's rows, its value
  // from the grid's top row.
  void follow();

 private:
  qint64 lastTop() const;

  QTableView* m_grid;
  std::function<void(qint64)> m_showTop;
  QPointer<ForeignTableModel> m_model;
  qint64 m_scale = 1;        // table rows per step of the bar
  bool m_following = false;  // setting the bar from the grid
};

}  // namespace host
