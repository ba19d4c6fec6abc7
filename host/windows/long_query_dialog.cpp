#include "host/windows/long_query_dialog.h"

#include <QApplication>
#include <QProgressDialog>

namespace host {

namespace {
LongQueryDialog* g_installed = nullptr;
}

void LongQueryDialog::install() {
  if (g_installed) return;
  g_installed = new LongQueryDialog;  // lives as long as the process
  setLongQueryWatch(g_installed);
}

bool LongQueryDialog::carryOn(qint64 elapsedMs) {
  if (elapsedMs < kShowAfterMs || m_asking) return true;
  if (!m_dialog) {
    m_dialog = new QProgressDialog(QApplication::tr("Reading the table..."),
                                   QApplication::tr("Cancel"), 0, 0, QApplication::activeWindow());
    m_dialog->setObjectName(QStringLiteral("longQueryDialog"));
    m_dialog->setWindowModality(Qt::ApplicationModal);
    m_dialog->setMinimumDuration(0);
    m_dialog->setAutoReset(false);
    m_dialog->setAutoClose(false);
    m_dialog->show();
  }
  // A modal dialog: what the events reach is its Cancel, and paints.
  m_asking = true;
  QApplication::processEvents();
  m_asking = false;
  return m_dialog && !m_dialog->wasCanceled();
}

void LongQueryDialog::ended() {
  if (!m_dialog) return;
  m_dialog->deleteLater();
  m_dialog = nullptr;
  // Cells painted while the query ran could not be read then.
  for (QWidget* widget : QApplication::allWidgets()) widget->update();
}

}  // namespace host
