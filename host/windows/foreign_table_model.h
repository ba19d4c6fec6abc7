#pragma once

#include <QAbstractTableModel>
#include <QCache>
#include <QPixmap>
#include <memory>

#include "host/tables/foreign_table.h"
#include "host/windows/row_cache.h"

namespace host {

// A foreign table's rows for a grid, read on demand through a small cache:
// a table of millions of rows opens at once and costs no more memory than a
// small one. Memos are held as previews (cell_preview.h) and graphics come as
// thumbnails (DecorationRole); the whole value of a cell, for a viewer,
// comes with kValueRole, read afresh.
class ForeignTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int kValueRole = Qt::UserRole + 1;
  static constexpr int kThumbnailHeight = 48;

  explicit ForeignTableModel(std::unique_ptr<ForeignTable> table, QObject* parent = nullptr);

  const ForeignTable& table() const { return *m_table; }
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

  bool hasGraphics() const;
  // The table's rows changed (a view filtered or sorted anew): read afresh.
  void reload();
  // The reason a row could not be read, or empty text when it reads.
  QString rowError(int row) const;

 private:
  QPixmap thumbnail(const QModelIndex& index, const QVariant& value) const;
  QVariant wholeValue(const QModelIndex& index) const;

  std::unique_ptr<ForeignTable> m_table;
  mutable RowCache m_rows;
  mutable QCache<qint64, QPixmap> m_thumbnails;
};

}  // namespace host
