#include "host/windows/view_task.h"

#include <QProgressDialog>
#include <QThread>
#include <QTimer>

namespace host {

namespace {

constexpr int kShowAfterMs = 500;
constexpr int kUpdateEveryMs = 100;

}  // namespace

ViewTask::ViewTask(QWidget* window, const QString& label, Work work, Done done)
    : QObject(window),
      m_window(window),
      m_label(label),
      m_work(std::move(work)),
      m_done(std::move(done)) {
  m_thread = QThread::create([this] {
    m_status = m_work([this](qint64 doneRows, qint64 totalRows) {
      m_doneRows = doneRows;
      m_totalRows = totalRows;
      return !m_cancel.load();
    });
  });
  connect(m_thread, &QThread::finished, this, &ViewTask::finish);
  m_timer = new QTimer(this);
  m_timer->setInterval(kUpdateEveryMs);
  connect(m_timer, &QTimer::timeout, this, &ViewTask::showProgress);
  QTimer::singleShot(kShowAfterMs, this, [this] {
    if (!m_thread) return;
    showProgress();
    m_timer->start();
  });
  m_thread->start();
}

ViewTask::~ViewTask() {
  if (m_thread) {
    m_cancel = true;
    m_thread->wait();
    delete m_thread;
  }
}

void ViewTask::showProgress() {
  if (!m_progress) {
    m_progress = new QProgressDialog(m_label, tr("Cancel"), 0, 1000, m_window);
    m_progress->setObjectName(QStringLiteral("taskProgress"));
    // Titled by the window it works for, not by the program's file name.
    m_progress->setWindowTitle(m_window ? m_window->windowTitle() : m_label);
    m_progress->setWindowModality(Qt::NonModal);
    m_progress->setMinimumDuration(0);
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    connect(m_progress, &QProgressDialog::canceled, this, &ViewTask::cancel);
    m_progress->show();
  }
  const qint64 total = m_totalRows;
  m_progress->setValue(total > 0 ? int(m_doneRows * 1000 / total) : 0);
}

void ViewTask::finish() {
  m_timer->stop();
  m_thread->deleteLater();
  m_thread = nullptr;
  if (m_progress) m_progress->deleteLater();
  m_progress = nullptr;
  if (m_cancel && m_status) {
    m_status = Status::error(Status::Code::Cancelled, QStringLiteral("Cancelled"));
  }
  const Done done = m_done;
  const Status status = m_status;
  deleteLater();
  done(status);
}

}  // namespace host
