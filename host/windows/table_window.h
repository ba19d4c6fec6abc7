#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>

#include "host/query/qbe_settings.h"
#include "paradox/foreign_table.h"

class QActionGroup;
class QComboBox;
class QLabel;
class QMenu;
class QTableView;

namespace host {

class ForeignTableModel;
class TableEditing;
class TableTools;
class TableScrollBar;
class TableView;

// A table's rows in a grid, read on demand: field names as headers, the
// current record and the count below, pictures for graphics, and a choice of
// code page for the table's text (offered up front when the header names
// none). Non-modal; deletes itself when closed.
class TableWindow : public QMainWindow {
  Q_OBJECT

 public:
  // Opens the table at `path` in a new window, shown. When the table cannot
  // be opened the user is told why and the answer is null.
  static TableWindow* open(const QString& path);
  // Runs the saved query at `path` beside the caller (a progress bar with
  // Cancel past half a second) and opens its answer, read-only, with the
  // query's text beside it, handing the window to `opened`; a query that
  // does not run tells the user why and opens nothing. It asks for the
  // values of the query's ~ variables first; a query that changes tables
  // says what it would change and asks before it writes; one that finds a
  // record opens its table there.
  static void openQuery(const QString& path, const std::function<void(TableWindow*)>& opened = {});
  bool isAnswer() const { return !m_queryText.isNull(); }
  // Reads the table (or runs the query) afresh, as this window was opened:
  // for work on another thread, which must not share the window's reading.
  using Reader = std::function<Result<std::unique_ptr<ForeignTable>>()>;
  Reader reader() const;

  QString path() const { return m_path; }
  QTableView* grid() const { return m_grid; }
  const ForeignTable& table() const;
  // "Record 3 of 3218"; "No records" for an empty table.
  QString recordText() const;
  // Reads the table afresh with its text in `codePage` (0: as the header
  // says). Answers false, having told the user, when it cannot.
  bool reopenWithCodePage(int codePage);
  // The same for a code page as the user names it ("cp866", "roman8" ...);
  // a name it does not know is refused, listing the accepted forms.
  bool reopenWithCodePageNamed(const QString& name);
  // Record > Show Deleted Records and Pack Table, for a dBASE table.
  void addDbaseRecordActions();
  // Record > Pack Table: a dBASE table's deleted records removed for good,
  // after a question, the table as it was kept in a backup folder.
  void packTable();
  // Reads the table afresh as `options` say, keeping the current record.
  bool reopenWith(const ForeignOpenOptions& options);
  void goToRecord(qint64 row);
  // Edit mode (F9), posts, undo.
  TableEditing* editing() const { return m_editing; }
  // The rows shown (filtered and sorted by the tools), the grid's model,
  // and how the table was opened, for a second reading of it.
  TableView& view() const { return *m_view; }
  ForeignTableModel* model() const { return m_model; }
  const ForeignOpenOptions& openOptions() const { return m_options; }
  TableTools* tools() const { return m_tools; }

 private:
  // A query that finds a record: the table it finds in, opened there.
  static void findFromQuery(const QString& path, const query::QbeSettings& settings,
                            const std::function<void(TableWindow*)>& opened);
  TableWindow(const QString& path, std::unique_ptr<ForeignTable> table,
              const ForeignOpenOptions& options, const QString& queryText = QString());
  void buildMenus();
  void buildTableFileMenu(QMenu* tableMenu);
  void showQueryText();
  void buildCodePageBar();
  void setTable(std::unique_ptr<ForeignTable> table);
  void sizeColumns();
  void sizeRowNumbers();
  QString widthKey(int column) const;
  void updateRecordText();
  void updateCodePageChoice();
  void showCellWhole(const QModelIndex& index);
  // A double-click or Ctrl+Enter: a memo in Edit mode opens in its editor,
  // a cell edited in place stays in place, any other value shows whole.
  void openCellWhole(const QModelIndex& index);
  void moveWindowAtScrollEnd();
  // Makes the table row `top` the grid's top row, moving the window as needed.
  void showTopRow(qint64 top);
  // Says once, for the first row that cannot be read, that the file does not
  // hold what its header says, and offers to verify it.
  void offerVerifyFor(qint64 tableRow, const QString& why);

  QString m_path;
  ForeignOpenOptions m_options;
  QString m_queryText;                 // null for a table
  query::QbeSettings m_querySettings;  // the values its ~ variables were given
  ForeignTableModel* m_model = nullptr;
  TableView* m_view = nullptr;
  TableTools* m_tools = nullptr;
  QTableView* m_grid = nullptr;
  TableScrollBar* m_scrollBar = nullptr;
  QLabel* m_record = nullptr;
  QLabel* m_format = nullptr;
  bool m_sizing = false;  // the window sets the widths, not the user
  QComboBox* m_codePageChoice = nullptr;
  QActionGroup* m_codePageActions = nullptr;
  TableEditing* m_editing = nullptr;
  bool m_offeredVerify = false;  // the offer is made once in a window's life
};

}  // namespace host
