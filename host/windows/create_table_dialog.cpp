#include "host/windows/create_table_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "host/forms/window_placement.h"
#include "host/messages/messages.h"
#include "host/windows/code_pages.h"
#include "host/windows/field_list_editor.h"
#include "host/windows/table_writing.h"

namespace host {

namespace {

// A file in `dir` whose name matches `name` without regard to case.
QString existingMatch(const QDir& dir, const QString& name) {
  for (const QString& entry :
       dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
    if (entry.compare(name, Qt::CaseInsensitive) == 0) return entry;
  }
  return {};
}

}  // namespace

CreateTableDialog* CreateTableDialog::open(const QString& proposedName) {
  auto* dialog = new CreateTableDialog(proposedName);
  placeBesideMainWindow(dialog);
  dialog->show();
  return dialog;
}

CreateTableDialog::CreateTableDialog(const QString& proposedName) {
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  setObjectName(QStringLiteral("createTableDialog"));
  setWindowTitle(tr("Create table"));

  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  m_name = new QLineEdit(proposedName);
  m_name->setObjectName(QStringLiteral("tableName"));
  form->addRow(tr("Table name:"), m_name);
  form->addRow(tr("In folder:"), new QLabel(QDir::currentPath()));
  m_codePage = new QComboBox;
  m_codePage->setObjectName(QStringLiteral("codePage"));
  for (const CodePage& page : codePages()) m_codePage->addItem(page.name, page.number);
  m_codePage->setCurrentIndex(m_codePage->findData(1252));
  form->addRow(tr("Code page of its text:"), m_codePage);
  layout->addLayout(form);

  layout->addWidget(new QLabel(tr("Fields (key fields first, ticked in the Key column):")));
  m_editor = new FieldListEditor(allFieldTypes());
  layout->addWidget(m_editor, 1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
  buttons->addButton(tr("Create"), QDialogButtonBox::AcceptRole)
      ->setObjectName(QStringLiteral("create"));
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    if (create()) accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(560, 440);
}

QString CreateTableDialog::targetPath() const {
  QString name = m_name->text().trimmed();
  if (QFileInfo(name).suffix().isEmpty()) name += QStringLiteral(".db");
  return QDir::current().absoluteFilePath(name);
}

bool CreateTableDialog::create() {
  const QString title = tr("Create table");
  const QString name = m_name->text().trimmed();
  if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) {
    messages().stop(title, tr("Give the table a file name, such as \"newtbl.db\"."));
    return false;
  }
  const QString path = targetPath();
  const QFileInfo target(path);
  if (target.suffix().compare(QLatin1String("db"), Qt::CaseInsensitive) != 0) {
    messages().stop(title, tr("A Paradox table's name ends in \".db\"."));
    return false;
  }
  if (const QString taken = existingMatch(target.absoluteDir(), target.fileName());
      !taken.isEmpty()) {
    messages().stop(title, tr("There is a file named %1 in %2 already; choose another name.")
                               .arg(taken, target.absolutePath()));
    return false;
  }
  auto def = structureOf(target.fileName(), m_editor->fields());
  if (!def) {
    messages().stop(title, def.status().message());
    return false;
  }
  NewTableSpec plan;
  plan.def = *def;
  plan.format = TableFormat::Paradox;
  plan.codePage = m_codePage->currentData().toInt();
  if (Status written = writeNewTable(path, plan, noRows()); !written) {
    messages().stop(title, written.message());
    return false;
  }
  messages().information(
      title, tr("The table %1 was created in %2.").arg(target.fileName(), target.absolutePath()));
  return true;
}

}  // namespace host
