#include "host/windows/restructure_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "host/forms/window_placement.h"
#include "host/messages/messages.h"
#include "host/windows/code_pages.h"
#include "host/windows/field_list_editor.h"
#include "host/windows/protected_tables.h"
#include "host/windows/table_opening.h"
#include "host/windows/table_restructure.h"
#include "paradox/paradox_table.h"
#include "paradox/plural.h"

namespace host {

namespace {

bool isProjectTable(const QString& path, const ForeignTableInfo& info) {
  return info.format == QLatin1String("SQLite") && isProtectedTable(path);
}

QString describe(const ForeignTable& table) {
  const ForeignTableInfo& info = table.info();
  QString text =
      info.format == QLatin1String("Paradox")
          ? RestructureDialog::tr("Paradox table, version %1, code page %2")
                .arg(info.version.isEmpty() ? RestructureDialog::tr("unknown") : info.version,
                     info.codePage ? codePageName(info.codePage)
                                   : RestructureDialog::tr("not named"))
          : RestructureDialog::tr("Table of Vardeck's own (SQLite)");
  if (info.encrypted) text += RestructureDialog::tr(", password-protected");
  text += QStringLiteral("; ") + paradox::counted(table.rowCount(), RestructureDialog::tr("record"),
                                                  RestructureDialog::tr("records"));
  const int keyFields = table.definition().keyFields;
  text += keyFields ? RestructureDialog::tr("; key of %1")
                          .arg(paradox::counted(keyFields, RestructureDialog::tr("field"),
                                                RestructureDialog::tr("fields")))
                    : RestructureDialog::tr("; no key");
  return text;
}

}  // namespace

RestructureDialog* RestructureDialog::open(const QString& path, const ForeignOpenOptions& shownAs) {
  ForeignOpenOptions options = shownAs;
  auto table = openTableForWindow(path, options);
  if (!table) return nullptr;
  if (table->info().format == QLatin1String("dBASE")) {
    messages().stop(tr("Restructure"),
                    tr("%1 is a dBASE table; it can be viewed here but not restructured.")
                        .arg(QFileInfo(path).fileName()));
    return nullptr;
  }
  if (isProjectTable(path, table->info())) {
    messages().stop(tr("Restructure"),
                    tr("%1 is one of Vardeck's own tables; it cannot be restructured.")
                        .arg(QFileInfo(path).fileName()));
    return nullptr;
  }
  auto* dialog = new RestructureDialog(path, std::move(table), options);
  placeBesideMainWindow(dialog);
  dialog->show();
  return dialog;
}

RestructureDialog::RestructureDialog(const QString& path, std::unique_ptr<ForeignTable> table,
                                     const ForeignOpenOptions& options)
    : m_path(path), m_table(std::move(table)), m_options(options) {
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  setObjectName(QStringLiteral("restructureDialog"));
  setWindowTitle(tr("Restructure %1").arg(QFileInfo(path).fileName()));

  auto* layout = new QVBoxLayout(this);
  auto* where = new QLabel(path);
  where->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(where);
  m_structure = new QLabel(describe(*m_table));
  m_structure->setObjectName(QStringLiteral("structure"));
  m_structure->setWordWrap(true);
  layout->addWidget(m_structure);

  if (format() == TableFormat::Paradox) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("Text in code page:")));
    m_codePage = new QComboBox;
    m_codePage->setObjectName(QStringLiteral("codePage"));
    const auto* paradox = dynamic_cast<const paradox::ParadoxTable*>(m_table.get());
    const int shown = paradox ? paradox->textCodePage() : 0;
    for (const CodePage& page : codePages()) m_codePage->addItem(page.name, page.number);
    if (m_codePage->findData(shown) < 0) m_codePage->addItem(codePageName(shown), shown);
    m_codePage->setCurrentIndex(m_codePage->findData(shown));
    row->addWidget(m_codePage);
    row->addSpacing(16);
    row->addWidget(new QLabel(tr("Level:")));
    m_level = new QComboBox;
    m_level->setObjectName(QStringLiteral("level"));
    m_level->addItems(paradoxLevels());
    m_level->setCurrentText(m_table->info().version);
    row->addWidget(m_level);
    row->addStretch(1);
    layout->addLayout(row);
    connect(m_level, &QComboBox::currentTextChanged, this, [this] {
      m_note->setText(cannotSave());
      m_note->setVisible(!m_note->text().isEmpty());
    });
  }

  m_editor = new FieldListEditor(allFieldTypes());
  m_editor->setFields(editedFieldsOf(m_table->definition()));
  layout->addWidget(m_editor, 1);

  m_note = new QLabel(cannotSave());
  m_note->setObjectName(QStringLiteral("note"));
  m_note->setWordWrap(true);
  m_note->setVisible(!m_note->text().isEmpty());
  layout->addWidget(m_note);
  connect(m_editor, &FieldListEditor::changed, this, [this] {
    m_note->setText(cannotSave());
    m_note->setVisible(!m_note->text().isEmpty());
  });

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    if (save()) accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(600, 460);
}

TableFormat RestructureDialog::format() const {
  return m_table->info().format == QLatin1String("Paradox") ? TableFormat::Paradox
                                                            : TableFormat::Ours;
}

QString RestructureDialog::structureText() const { return m_structure->text(); }

QString RestructureDialog::noteText() const { return m_note->text(); }

NewTableSpec RestructureDialog::plan(const TableDef& def) const {
  NewTableSpec plan;
  plan.def = def;
  plan.format = format();
  if (m_codePage) plan.codePage = m_codePage->currentData().toInt();
  if (m_level) plan.level = m_level->currentText();
  return plan;
}

QString RestructureDialog::cannotSave() const {
  QStringList reasons;
  auto next = structureOf(QFileInfo(m_path).fileName(), m_editor->fields());
  if (next) {
    if (Status writable = checkWritable(plan(*next)); !writable) {
      reasons << tr("This structure cannot be saved: %1").arg(writable.message());
    }
  }
  return reasons.join(QLatin1Char('\n'));
}

bool RestructureDialog::save() {
  const QString title = tr("Restructure");
  if (const QString reason = cannotSave(); !reason.isEmpty()) {
    messages().stop(title, reason);
    return false;
  }
  const QList<EditedField>& fields = m_editor->fields();
  auto next = structureOf(QFileInfo(m_path).fileName(), fields);
  if (!next) {
    messages().stop(title, next.status().message());
    return false;
  }
  const NewTableSpec wanted = plan(*next);
  auto check = checkRestructure(m_path, *m_table, wanted, fields);
  if (!check) {
    messages().stop(title, check.status().message());
    return false;
  }
  if (!check->cannotHold.isEmpty()) {
    messages().stop(
        title, tr("Code page %1 cannot hold this text:\n%2\n\nChoose a code page "
                  "that holds it; the table was not changed.")
                   .arg(codePageName(wanted.codePage), check->cannotHold.join(QLatin1Char('\n'))));
    return false;
  }
  if (!check->keyProblem.isEmpty()) {
    messages().stop(title, check->keyProblem);
    return false;
  }
  if (!check->losses.isEmpty()) {
    const QString question =
        check->losses.join(QLatin1Char('\n')) + tr("\n\nSave the new structure all the same?");
    if (messages().question(title, question) != QLatin1String("Yes")) return false;
  }
  auto backup = restructureTable(m_path, *m_table, wanted, fields, m_options);
  if (!backup) {
    messages().stop(title, backup.status().message());
    return false;
  }
  messages().information(title, tr("%1 has its new structure. The old table is kept in \"%2\".")
                                    .arg(QFileInfo(m_path).fileName(), *backup));
  return true;
}

}  // namespace host
