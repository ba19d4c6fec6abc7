#pragma once

#include <QIdentityProxyModel>
#include <QObject>
#include <functional>
#include <optional>

#include "paradox/foreign_table.h"
#include "paradox/lookup_table.h"
#include "paradox/paradox_rewrite.h"
#include "paradox/validity_check.h"

class QLabel;
class QMenu;
class QMainWindow;
class QTableView;

namespace host {

class ForeignTableModel;

// A table window's rows with the one row being edited laid over them: the
// grid edits through it, and nothing reaches the file until the row is posted.
class EditedRowModel : public QIdentityProxyModel {
  Q_OBJECT

 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  void setEditable(bool editable) { m_editable = editable; }
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  int rowCount(const QModelIndex& parent = {}) const override;
  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
  // A grid edits a cell's buddy; the new row's cells have none in the table.
  QModelIndex buddy(const QModelIndex& index) const override;

  // The row being edited and its values; -1 when none.
  int editedRow() const { return m_row; }
  const QVariantList& editedValues() const { return m_values; }
  // The text each field of the row was typed as, as the delegate tells it
  // (CodePageDelegate::kTypedTextRole); empty where it was not.
  const QStringList& typedTexts() const { return m_typed; }
  // Whether the row being edited is a new one, after the table's rows.
  bool inserting() const { return m_row >= 0 && m_row == m_insertedRow; }
  // Starts a new, empty row after the last; answers its row.
  int insertRow();
  void forgetEdit();

 private:
  const ForeignTableModel& rows() const;
  int sourceRows() const { return sourceModel() ? sourceModel()->rowCount() : 0; }
  bool m_editable = false;
  int m_insertedRow = -1;  // the new row after the table's, while there is one
  int m_row = -1;
  QVariantList m_values;
  QStringList m_typed;
};

// Edit mode of a table window over a Paradox or dBASE table. F9 turns it on and off
// (a label says which mode the window is in); in View mode nothing changes.
// A changed row is posted when the cursor leaves it or on Ctrl+S, all or
// nothing (see postChange); Escape puts it back as it was. Ctrl+Delete
// deletes the current row after a question that names it, Ctrl+Z undoes the
// last post. Where Paradox's lock files say another program may hold the
// table, it stays in View mode, naming who as far as the files tell; lock
// files untouched for half a day can be removed after a question. A table that cannot be written
// (read-only file, neither a Paradox nor a dBASE table, a dBASE table with an index file) stays
// in View mode, and the user is told why.
class TableEditing : public QObject {
  Q_OBJECT

 public:
  // `reopen` reads the table afresh after a post; `options` are the
  // window's (code page, password).
  TableEditing(QMainWindow* window, QTableView* grid, QString path,
               const ForeignOpenOptions* options, std::function<bool()> reopen);

  // The model the grid shows for `rows`; then watchRows() once the grid
  // shows it, so that leaving an edited row posts it.
  QAbstractItemModel* attach(ForeignTableModel* rows);
  void watchRows();
  // The Edit menu, for the window to place; its keys work once it is placed.
  QMenu* menu() const { return m_menu; }
  bool editing() const { return m_editing; }
  // Answers whether the window is now in the mode asked for.
  bool setEditing(bool on);
  bool postRow();
  void cancelRow();
  bool deleteRow();
  // Starts a new row to fill (Insert); it is posted as the others are.
  bool insertRow();
  bool undo();
  // Edit mode: opens the memo under `index` in a memo editor, whose text
  // becomes the cell's; answers whether it did.
  bool editWhole(const QModelIndex& index);

 signals:
  // Ctrl+Enter on a cell that no memo editor opens for: the window shows
  // its value whole.
  void wholeValueAsked(const QModelIndex& index);

 public:
  // Edit mode: makes the bytes of the file at `path` the value of the blob
  // or graphic cell `index` (a graphic only when they are a picture); it is
  // posted with its row.
  Status loadCell(const QModelIndex& index, const QString& path);
  // Saves the blob, graphic or memo under `index`, as edited, to `path`.
  Status saveCell(const QModelIndex& index, const QString& path);

 private:
  QString whyReadOnly() const;
  // A dBASE table is posted by its own writer, and stays free of .VAL rules.
  bool isDbase() const;
  // What is typed in a cell still open belongs to the row: Ctrl+S comes
  // before the cell closes.
  void commitOpenCell();
  QString cellTitle(const QModelIndex& index) const;
  // The menu's ways to loadCell and saveCell, which ask for the file.
  void loadCurrentCell();
  void saveCurrentCell();
  // Says, in the status bar, which character typed into a cell the table's
  // code page lacks.
  void refuseCharacter(QChar character, int codePage);
  // Whether no Paradox application holds the table by its lock files, or
  // the user removed stale ones.
  bool othersLetGo();
  bool post(const paradox::RowChange& change, const QString& title);
  void showMode();
  void rowLeft(const QModelIndex& current, const QModelIndex& previous);
  void sayViewMode();

  QMainWindow* m_window;
  QTableView* m_grid;
  QString m_path;
  const ForeignOpenOptions* m_options;
  std::function<bool()> m_reopen;
  // The lookup tables the .VAL names, beside the table: their folder is
  // listed at most once for the window, and only when a name is not found.
  paradox::LookupTables m_lookups;
  // The .VAL's checks, read once while the window is open and again when
  // the table or its .VAL changes.
  paradox::KeptValidityChecks m_checks;
  ForeignTableModel* m_rows = nullptr;
  EditedRowModel* m_edited = nullptr;
  QLabel* m_mode = nullptr;
  QMenu* m_menu = nullptr;
  bool m_editing = false;
  bool m_posting = false;
  // What undoes the last post: the change, and the values that find its row.
  std::optional<paradox::RowChange> m_undo;
  QVariantList m_undoFinds;
};

}  // namespace host
