#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>

#include "host/export/export_target.h"
#include "host/query/filter_rows.h"
#include "host/tables/view/view_rows.h"
#include "host/windows/table_find.h"
#include "host/windows/view_task.h"

class QAction;
class QLabel;
class QPrinter;

namespace host {

class TableWindow;

// What a table window does with its rows beside showing them: sort from the
// header, find, filter, go to a record, copy, export the view, print and
// PDF, and the Information view. The view's rows are worked out on a
// thread of its own (see ViewTask) over a second reading of the table.
class TableTools : public QObject {
  Q_OBJECT

 public:
  explicit TableTools(TableWindow* window);

  // The window read its table afresh: no filter, no sort.
  void tableReplaced();

  // Each answers at once; the work goes on until busy() is false.
  void sortBy(const QList<SortKey>& keys);
  // Applies the conditions (one text per field, "" for none). False, with
  // the reason in `error` and nothing changed, when one does not parse.
  bool setFilter(const QStringList& texts, QString* error = nullptr);
  void clearFilter();
  // Makes the next (or previous) match current, round past the end.
  void find(const FindRequest& request, bool forward);
  void exportView(exporting::Format format, const QString& path,
                  const exporting::CsvOptions& csv = {});
  // The whole table into a PostgreSQL server's `schema`, checked, with its
  // keys and rules; the report is shown when done.
  void exportToServer(const QString& conninfo, const QString& schema);
  Status printTo(QPrinter& printer);
  QString copySelection();

  bool busy() const { return m_task != nullptr; }
  const QList<SortKey>& sortKeys() const { return m_keys; }
  // "n of N records" while filtered, else empty text.
  QString filterText() const;
  // What the last task said when it did not succeed; empty when it did.
  QString lastProblem() const { return m_problem; }

 private:
  void buildMenus();
  void headerClicked(int section);
  void askFilter();
  void askFind();
  void askGoTo();
  void askExport();
  void askPrint(bool toPdf);
  void showInformation();
  void askQuery();
  void recompute(bool filterChanged);
  void run(const QString& label, std::function<Status(const TaskProgress&)> work,
           const std::function<void()>& done);
  void showState();

  TableWindow* m_window;
  QPointer<ViewTask> m_task;
  QStringList m_filterTexts;
  QList<FieldCondition> m_conditions;
  std::shared_ptr<const RowMap> m_filtered;  // null: every row
  QList<SortKey> m_keys;
  FindRequest m_lastFind;
  QString m_problem;
  QLabel* m_filterLabel = nullptr;
  QAction* m_clearFilter = nullptr;
  int m_generation = 0;  // counts the window's readings of its table
};

}  // namespace host
