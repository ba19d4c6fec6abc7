#include "host/windows/modal_run.h"

#include <QDialog>
#include <QPointer>

namespace host {

int runModal(QDialog& dialog) {
  QPointer<QWidget> over = dialog.parentWidget() ? dialog.parentWidget()->window() : nullptr;
  const int answer = dialog.exec();
  if (over && over->isVisible()) over->activateWindow();
  return answer;
}

}  // namespace host
