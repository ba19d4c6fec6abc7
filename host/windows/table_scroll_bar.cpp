#include "host/windows/table_scroll_bar.h"

#include <QTableView>
#include <algorithm>

#include "host/windows/foreign_table_model.h"

namespace host {

namespace {
// Steps of the bar at most, so that a value and a page step stay in an int.
constexpr qint64 kMostSteps = qint64(1) << 30;
}  // namespace

TableScrollBar::TableScrollBar(QTableView* grid, std::function<void(qint64)> showTop,
                               QWidget* parent)
    : QScrollBar(Qt::Vertical, parent), m_grid(grid), m_showTop(std::move(showTop)) {
  setObjectName(QStringLiteral("tableScrollBar"));
  setAccessibleName(tr("Records"));
  setFocusPolicy(Qt::NoFocus);
  m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QScrollBar* own = m_grid->verticalScrollBar();
  connect(own, &QScrollBar::valueChanged, this, &TableScrollBar::follow);
  connect(own, &QScrollBar::rangeChanged, this, &TableScrollBar::follow);
  connect(this, &QScrollBar::valueChanged, this, [this](int value) {
    if (!m_following && m_model) m_showTop(rowAt(value));
  });
}

void TableScrollBar::setModel(ForeignTableModel* model) {
  if (m_model) disconnect(m_model, nullptr, this, nullptr);
  m_model = model;
  connect(model, &QAbstractItemModel::modelReset, this, &TableScrollBar::follow);
  follow();
}

// The top row that shows the table's last rows: the grid's own bar knows
// how many fit at the bottom.
qint64 TableScrollBar::lastTop() const {
  const int atBottom = m_grid->model()->rowCount() - m_grid->verticalScrollBar()->maximum();
  return std::max<qint64>(0, m_model->tableRowCount() - atBottom);
}

qint64 TableScrollBar::rowAt(int value) const {
  if (value >= maximum()) return lastTop();
  return std::clamp<qint64>(qint64(value) * m_scale, 0, lastTop());
}

int TableScrollBar::valueOf(qint64 row) const {
  if (row >= lastTop()) return maximum();
  return int(std::clamp<qint64>(row / m_scale, 0, maximum()));
}

void TableScrollBar::follow() {
  if (!m_model) return;
  m_following = true;
  const qint64 last = lastTop();
  m_scale = std::max<qint64>(1, (last + kMostSteps - 1) / kMostSteps);
  setRange(0, int(last / m_scale));
  setPageStep(int(std::max<qint64>(1, m_grid->verticalScrollBar()->pageStep() / m_scale)));
  setValue(valueOf(m_model->windowFirst() + m_grid->verticalScrollBar()->value()));
  setVisible(maximum() > 0);  // as a grid's own bar, only when there is somewhere to go
  m_following = false;
}

}  // namespace host
