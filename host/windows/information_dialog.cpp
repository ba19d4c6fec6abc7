#include "host/windows/information_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace host {

InformationDialog::InformationDialog(const QString& title, const InformationLines& lines,
                                     QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("informationDialog"));
  setWindowTitle(title);
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QTableWidget(int(lines.size()), 2);
  grid->setObjectName(QStringLiteral("informationLines"));
  grid->setHorizontalHeaderLabels({tr("Property"), tr("Value")});
  grid->verticalHeader()->hide();
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->horizontalHeader()->setStretchLastSection(true);
  for (int i = 0; i < lines.size(); ++i) {
    grid->setItem(i, 0, new QTableWidgetItem(lines[i].first));
    grid->setItem(i, 1, new QTableWidgetItem(lines[i].second));
  }
  grid->resizeColumnToContents(0);
  layout->addWidget(grid);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(480, 420);
}

}  // namespace host
