#pragma once

#include <QFont>
#include <QList>
#include <QVariant>
#include <QWidget>
#include <optional>
#include <vector>

#include "host/forms/cell_images.h"
#include "host/forms/frame_rows.h"
#include "host/forms/picture_cache.h"
#include "host/tables/cursor.h"
#include "paradox/status.h"

namespace host {

struct FormImpl;
struct FormObjectImpl;

// A table frame: the rows of its table's current range, drawn record row
// under record row, read on demand in pages. One row is current; a cell (a
// row and a column) has the focus while the frame has it. Rows scroll by the
// wheel and the keys; there is no scroll bar, so the frame keeps its design
// and never needs to count its range to show it.
class TableFrameWidget : public QWidget {
  Q_OBJECT
 public:
  TableFrameWidget(FormImpl& form, FormObjectImpl& frame, QWidget* parent);
  ~TableFrameWidget() override;

  void addColumn(FormObjectImpl& column);
  // The field rect of `column` in visible record row `slot`, in the frame.
  QRect fieldRect(int column, int slot) const;

  Status openTable();
  Status setRange(const QVariant& first, const QVariant& low, const QVariant& high);
  int rowCount() const { return int(m_rows.count()); }
  int currentRow() const { return m_current; }
  int currentColumn() const { return m_currentColumn; }

  // What the frame shows, for screen readers: the first row shown, how many
  // rows are shown, and each cell's text (a picture's is its column's
  // picture name, else "Picture").
  int topRow() const { return m_top; }
  int shownRows() const;
  int columnCount() const { return int(m_columns.size()); }
  QString cellText(int row, int column) const;
  QString columnTitle(int column) const;
  void setPictureName(int column, const QString& name);
  void setCurrentRow(int row);
  // What the frame says, drawn in its rows and told to screen readers, while
  // it shows no row; empty text says nothing.
  void setEmptyText(const QString& text);
  QString emptyText() const { return m_rows.has(0) ? QString() : m_emptyText; }
  QVariant fieldValue(const QString& field) const;
  QVariant columnValue(int column) const;  // of the current row
  // Puts the focus on the current row's first column.
  bool moveToFirstField();
  // The object under a point of the frame (a column, else the frame; none
  // outside the rows that hold data) and its row.
  std::pair<FormObjectImpl*, int> objectAt(const QPoint& pos) const;
  // The focused cell: its column (none when the frame has no columns), its
  // row (-1 when the frame shows none) and its field's rect in the frame.
  struct Cell {
    FormObjectImpl* column = nullptr;
    int row = -1;
    QRect rect;
  };
  Cell currentCell() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct Hit {
    int slot = -1;    // visible record row, -1 outside them (e.g. the header)
    int column = -1;  // column whose field holds the point
  };
  Hit hitTest(const QPoint& pos) const;
  int visibleSlots() const;
  int fieldIndex(const QString& name) const;
  const QVariantList* row(int index) const;  // reads its page when not cached
  void reload();
  void scrollTo(int row);
  // Makes (row, column) the focused cell; raises arrive when it changed.
  void focusCell(int row, int column);
  // Tells screen readers what changed: the rows shown, or the current cell.
  void announceRows();
  void announceCurrentCell();
  // Enter on a row: what a double-click on it does, on the focused column
  // when it answers double-clicks, else on the first column that does.
  void enterRow();
  void paintHeader(QPainter& painter);
  void paintEmptyText(QPainter& painter);
  QRect rowBand(int slot) const;
  void paintCurrentRow(QPainter& painter, const QRect& band);
  void paintCell(QPainter& painter, const QRegion& painted, const QRect& field, const QRect& band,
                 int column, const QVariantList& row, bool highlighted);
  std::optional<QColor> cellGround(int column, const QRect& field, const QRect& band,
                                   bool highlighted) const;
  bool standsAlone(int column) const;
  int columnField(int column) const;  // the bound field's index, -1 for none
  // The fields a page reads: those the columns show, each once.
  QList<int> shownFields() const;
  void chooseFields();  // of the columns and the table now open
  // Where `column`'s value stands in a row read, -1 for none.
  int columnPlace(int column) const {
    return std::size_t(column) < m_places.size() ? m_places[std::size_t(column)] : -1;
  }

  FormImpl& m_form;
  FormObjectImpl& m_frame;
  std::vector<FormObjectImpl*> m_columns;
  std::vector<QFont> m_fonts;  // each column's value font
  mutable std::vector<int> m_fields;
  mutable std::vector<bool> m_alone;
  QList<int> m_read;          // the fields the pages hold
  std::vector<int> m_places;  // each column's place in them
  TableCursor m_cursor;
  mutable FrameRows m_rows{m_cursor};
  PictureCache m_pictures;
  CellImages m_cells;
  int m_top = 0;
  int m_current = -1;
  int m_currentColumn = -1;
  bool m_arriving = false;
  QString m_emptyText;
  std::vector<QString> m_pictureNames;  // by column
  Hit m_pressed;
};

}  // namespace host
