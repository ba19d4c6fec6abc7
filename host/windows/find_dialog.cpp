#include "host/windows/find_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace host {

FindDialog::FindDialog(const TableDef& def, const FindRequest& last, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("findDialog"));
  setWindowTitle(tr("Find"));
  auto* form = new QFormLayout(this);
  m_text = new QLineEdit(last.text);
  m_text->setObjectName(QStringLiteral("findText"));
  form->addRow(tr("&Value:"), m_text);
  m_field = new QComboBox;
  m_field->setObjectName(QStringLiteral("findField"));
  m_field->addItem(tr("All fields"), -1);
  for (int i = 0; i < def.fields.size(); ++i) m_field->addItem(def.fields[i].name, i);
  m_field->setCurrentIndex(m_field->findData(last.field));
  form->addRow(tr("&In:"), m_field);
  m_match = new QComboBox;
  m_match->setObjectName(QStringLiteral("findMatch"));
  m_match->addItem(tr("Contains"), int(FindRequest::Match::Contains));
  m_match->addItem(tr("Starts with"), int(FindRequest::Match::StartsWith));
  m_match->addItem(tr("Exactly"), int(FindRequest::Match::Exact));
  m_match->setCurrentIndex(m_match->findData(int(last.match)));
  form->addRow(tr("&Match:"), m_match);
  m_case = new QCheckBox(tr("Match &case"));
  m_case->setObjectName(QStringLiteral("findCase"));
  m_case->setChecked(last.caseSensitivity == Qt::CaseSensitive);
  form->addRow(m_case);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setText(tr("&Find"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  form->addRow(buttons);
  m_text->selectAll();
  // Typing goes into the value at once, whether or not a window manager
  // hands the dialog its first field.
  m_text->setFocus();
}

FindRequest FindDialog::request() const {
  FindRequest request;
  request.text = m_text->text();
  request.field = m_field->currentData().toInt();
  request.match = FindRequest::Match(m_match->currentData().toInt());
  request.caseSensitivity = m_case->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
  return request;
}

}  // namespace host
