#include "host/windows/create_table_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "host/forms/window_placement.h"
#include "host/messages/messages.h"
#include "host/tables/cursor.h"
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

// The part of a memo kept in the record, as Paradox offers it.
constexpr int kLargestMemoSize = 240;
constexpr int kDefaultMemoSize = 10;

bool takesMemoSize(FieldType type) {
  return type == FieldType::Memo || type == FieldType::FormattedMemo;
}

}  // namespace

QString currentProjectDirectory() {
  TableCursor ini;
  QString directory;
  if (ini.open(QStringLiteral("PROINI.DB")) && !ini.eot())
    directory = ini.field(QStringLiteral("ProjDirectory")).toString();
  (void)ini.close();  // read only: nothing to lose
  if (!directory.isEmpty() && QFileInfo(directory).isDir()) return QDir(directory).absolutePath();
  return QDir::currentPath();
}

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
  auto* folderRow = new QHBoxLayout;
  m_folder = new QLineEdit(currentProjectDirectory());
  m_folder->setObjectName(QStringLiteral("folder"));
  folderRow->addWidget(m_folder, 1);
  auto* choose = new QPushButton(tr("Choose..."));
  choose->setObjectName(QStringLiteral("chooseFolder"));
  folderRow->addWidget(choose);
  connect(choose, &QPushButton::clicked, this, [this] {
    const QString chosen =
        QFileDialog::getExistingDirectory(this, tr("Folder of the new table"), m_folder->text());
    if (!chosen.isEmpty()) m_folder->setText(chosen);
  });
  form->addRow(tr("In folder:"), folderRow);
  m_level = new QComboBox;
  m_level->setObjectName(QStringLiteral("level"));
  m_level->addItems(paradoxLevels());
  m_level->setCurrentText(QStringLiteral("7.x"));
  form->addRow(tr("Table level:"), m_level);
  m_password = new QLineEdit;
  m_password->setObjectName(QStringLiteral("password"));
  m_password->setEchoMode(QLineEdit::Password);
  form->addRow(tr("Password (none if empty):"), m_password);
  m_memoSize = new QSpinBox;
  m_memoSize->setObjectName(QStringLiteral("memoSize"));
  m_memoSize->setRange(1, kLargestMemoSize);
  m_memoSize->setValue(kDefaultMemoSize);
  form->addRow(tr("Memo size (characters kept in the record):"), m_memoSize);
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
  const QFileInfo given(name);
  // The builder catalogues a table by the ".DB" its name ends in.
  if (given.suffix().isEmpty() ||
      given.suffix().compare(QLatin1String("db"), Qt::CaseInsensitive) == 0) {
    name = given.completeBaseName() + QStringLiteral(".DB");
  }
  return QDir(m_folder->text().trimmed()).absoluteFilePath(name);
}

bool CreateTableDialog::create() {
  const QString title = tr("Create table");
  const QString name = m_name->text().trimmed();
  if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) {
    messages().stop(title, tr("Give the table a file name, such as \"newtbl.db\"."));
    return false;
  }
  if (!QFileInfo(m_folder->text().trimmed()).isDir()) {
    messages().stop(title, tr("The folder \"%1\" does not exist.").arg(m_folder->text()));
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
  for (FieldDef& field : plan.def.fields) {
    if (takesMemoSize(field.type) && field.width == 0) field.width = m_memoSize->value();
  }
  plan.format = TableFormat::Paradox;
  plan.codePage = m_codePage->currentData().toInt();
  plan.level = m_level->currentText();
  plan.password = m_password->text();
  if (Status written = writeNewTable(path, plan, noRows()); !written) {
    messages().stop(title, written.message());
    return false;
  }
  messages().information(
      title, tr("The table %1 was created in %2.").arg(target.fileName(), target.absolutePath()));
  return true;
}

}  // namespace host
