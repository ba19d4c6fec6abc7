#pragma once

#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>

#include "host/tables/view/view_rows.h"
#include "paradox/status.h"

class QProgressDialog;
class QThread;
class QTimer;
class QWidget;

namespace host {

// A long task on a table (sort, filter, find, export) run on a thread of its
// own, so the window stays usable. After half a second a progress bar with
// Cancel shows. `done` is called on the window's thread with the task's
// status; a cancelled task answers Cancelled. The task must reach its table
// through objects of its own (it opens the table afresh), never the
// window's.
class ViewTask : public QObject {
  Q_OBJECT

 public:
  using Work = std::function<Status(const TaskProgress& progress)>;
  using Done = std::function<void(const Status& status)>;

  ViewTask(QWidget* window, const QString& label, Work work, Done done);
  ~ViewTask() override;

  void cancel() { m_cancel = true; }

 private:
  void showProgress();
  void finish();

  QPointer<QWidget> m_window;
  QString m_label;
  Work m_work;
  Done m_done;
  Status m_status;
  std::atomic<bool> m_cancel{false};
  std::atomic<qint64> m_doneRows{0};
  std::atomic<qint64> m_totalRows{0};
  QThread* m_thread = nullptr;
  QTimer* m_timer = nullptr;
  QProgressDialog* m_progress = nullptr;
};

}  // namespace host
