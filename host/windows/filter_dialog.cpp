#include "host/windows/filter_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace host {

FilterDialog::FilterDialog(const TableDef& def, const QStringList& texts, QWidget* parent)
    : QDialog(parent), m_def(def) {
  setObjectName(QStringLiteral("filterDialog"));
  setWindowTitle(tr("Filter %1").arg(def.name));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(
      new QLabel(tr("Conditions as in a query: >100, 10..20, Sm.., blank, not Smith, today; "
                    "\",\" for and, \"or\" for or.")));
  auto* fields = new QWidget;
  auto* form = new QFormLayout(fields);
  for (int i = 0; i < def.fields.size(); ++i) {
    auto* edit = new QLineEdit(texts.value(i));
    edit->setObjectName(QStringLiteral("condition_%1").arg(i));
    form->addRow(def.fields[i].name, edit);
    m_edits << edit;
  }
  auto* scroll = new QScrollArea;
  // The fields take the keyboard, not the area that scrolls them; typing
  // goes into the first one at once.
  scroll->setFocusPolicy(Qt::NoFocus);
  scroll->setWidget(fields);
  scroll->setWidgetResizable(true);
  layout->addWidget(scroll, 1);
  m_error = new QLabel;
  m_error->setObjectName(QStringLiteral("filterError"));
  m_error->setWordWrap(true);
  m_error->setStyleSheet(QStringLiteral("color: #a00000"));
  layout->addWidget(m_error);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  if (!m_edits.isEmpty()) m_edits.first()->setFocus();
  resize(520, 420);
}

QStringList FilterDialog::texts() const {
  QStringList all;
  for (const QLineEdit* edit : m_edits) all << edit->text().trimmed();
  return all;
}

bool FilterDialog::check() {
  m_conditions.clear();
  for (int i = 0; i < m_edits.size(); ++i) {
    const QString text = m_edits[i]->text();
    if (text.trimmed().isEmpty()) continue;
    query::Condition::Error error;
    auto condition = query::Condition::parse(text, m_def.fields[i], QDate::currentDate(), &error);
    if (!condition) {
      m_error->setText(tr("%1: %2").arg(m_def.fields[i].name, error.message));
      m_edits[i]->setFocus();
      m_edits[i]->setCursorPosition(std::max(0, error.position - 1));
      m_conditions.clear();
      return false;
    }
    m_conditions << FieldCondition{i, *condition};
  }
  m_error->clear();
  return true;
}

void FilterDialog::accept() {
  if (check()) QDialog::accept();
}

}  // namespace host
