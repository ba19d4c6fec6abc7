#pragma once

#include <QMainWindow>
#include <memory>

#include "host/tables/foreign_table.h"

class QActionGroup;
class QComboBox;
class QLabel;
class QTableView;

namespace host {

class ForeignTableModel;
class TableTools;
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

  QString path() const { return m_path; }
  QTableView* grid() const { return m_grid; }
  const ForeignTable& table() const;
  // "Record 3 of 3218"; "No records" for an empty table.
  QString recordText() const;
  // Reads the table afresh with its text in `codePage` (0: as the header
  // says). Answers false, having told the user, when it cannot.
  bool reopenWithCodePage(int codePage);
  void goToRecord(qint64 row);
  // The rows shown (filtered and sorted by the tools), the grid's model,
  // and how the table was opened, for a second reading of it.
  TableView& view() const { return *m_view; }
  ForeignTableModel* model() const { return m_model; }
  const ForeignOpenOptions& openOptions() const { return m_options; }
  TableTools* tools() const { return m_tools; }

 private:
  TableWindow(const QString& path, std::unique_ptr<ForeignTable> table,
              const ForeignOpenOptions& options);
  void buildMenus();
  void buildCodePageBar();
  void setTable(std::unique_ptr<ForeignTable> table);
  void sizeColumns();
  void updateRecordText();
  void updateCodePageChoice();
  void showCellWhole(const QModelIndex& index);

  QString m_path;
  ForeignOpenOptions m_options;
  ForeignTableModel* m_model = nullptr;
  TableView* m_view = nullptr;
  TableTools* m_tools = nullptr;
  QTableView* m_grid = nullptr;
  QLabel* m_record = nullptr;
  QLabel* m_format = nullptr;
  QComboBox* m_codePageChoice = nullptr;
  QActionGroup* m_codePageActions = nullptr;
};

}  // namespace host
