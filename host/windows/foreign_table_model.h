#pragma once

#include <QAbstractTableModel>
#include <QCache>
#include <QPixmap>
#include <memory>

#include "host/windows/row_cache.h"
#include "paradox/foreign_table.h"

namespace host {

// A foreign table's rows for a grid, read on demand through a small cache:
// a table of millions of rows opens at once and costs no more memory than a
// small one. Memos are held as previews (cell_preview.h) and graphics come as
// thumbnails (DecorationRole); the whole value of a cell, for a viewer,
// comes with kValueRole, read afresh.
//
// A grid's header spends memory on every row it is given, and counts rows
// in int, so the model shows a window of at most kWindowRows rows of the
// table, starting at windowFirst(); the window moves to whatever row is
// asked for (showRow). Grid rows are window rows: tableRow() names the row
// of the table.
class ForeignTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int kValueRole = Qt::UserRole + 1;
  static constexpr int kThumbnailHeight = 48;
  static constexpr int kWindowRows = 100000;

  explicit ForeignTableModel(std::unique_ptr<ForeignTable> table, QObject* parent = nullptr);

  const ForeignTable& table() const { return *m_table; }
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

  // Every row of the table, whatever the window shows.
  qint64 tableRowCount() const { return m_table->rowCount(); }
  qint64 windowFirst() const { return m_windowFirst; }
  qint64 tableRow(int row) const { return m_windowFirst + row; }
  // Whether the window shows `tableRow` away from its edges: showRow() then
  // leaves the window where it is.
  bool holds(qint64 tableRow) const;
  // Moves the window (resetting the model) when `tableRow` lies outside it,
  // centred on that row; answers the row's grid row, or -1 for no such row.
  int showRow(qint64 tableRow);
  // Moves the window (resetting the model) to centre on `tableRow`.
  void centreWindowOn(qint64 tableRow);
  // True for the window's first or last row when the table goes on past it:
  // the window should move on for the user to go further.
  bool atWindowEdge(int row) const;

  bool hasGraphics() const;
  // The table's rows changed (a view filtered or sorted anew): read afresh.
  void reload();
  // The reason a row could not be read, or empty text when it reads.
  QString rowError(int row) const;
  // After a read the user cancelled: read again what is asked for next.
  void readAgain();

 Q_SIGNALS:
  // The first row of the model that the file does not hold as its header
  // says (Damaged), told once, after the paint that met it.
  void firstRowUnreadable(qint64 tableRow, const QString& why);

 private:
  Result<QVariantList> readRow(qint64 index);
  QPixmap thumbnail(const QModelIndex& index, const QVariant& value) const;
  QVariant wholeValue(const QModelIndex& index) const;

  std::unique_ptr<ForeignTable> m_table;
  qint64 m_windowFirst = 0;
  Status m_readingStopped;  // the read the user cancelled; ok while reading goes on
  mutable RowCache m_rows;
  mutable bool m_toldUnreadable = false;
  mutable QCache<qint64, QPixmap> m_thumbnails;
};

}  // namespace host
