#include "host/windows/field_list_editor.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace host {

namespace {

enum Column { kName, kType, kSize, kKey, kColumns };

}  // namespace

FieldListEditor::FieldListEditor(QList<FieldType> offeredTypes, QWidget* parent)
    : QWidget(parent), m_offeredTypes(std::move(offeredTypes)) {
  m_grid = new QTableWidget(0, kColumns);
  m_grid->setObjectName(QStringLiteral("fields"));
  m_grid->setHorizontalHeaderLabels({tr("Field name"), tr("Type"), tr("Size"), tr("Key")});
  m_grid->horizontalHeader()->setSectionResizeMode(kName, QHeaderView::Stretch);
  m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
  connect(m_grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    const int row = item->row();
    if (row < 0 || row >= m_fields.size()) return;
    if (item->column() == kName) m_fields[row].def.name = item->text();
    if (item->column() == kKey) m_fields[row].key = item->checkState() == Qt::Checked;
    emit changed();
  });

  auto* buttons = new QHBoxLayout;
  auto addButton = [&](const QString& text, const QString& name, auto action) {
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    connect(button, &QPushButton::clicked, this, action);
    buttons->addWidget(button);
  };
  addButton(tr("Add field"), QStringLiteral("addField"), [this] { addField(); });
  addButton(tr("Remove field"), QStringLiteral("removeField"), [this] { removeCurrent(); });
  addButton(tr("Move up"), QStringLiteral("moveUp"), [this] { moveCurrent(-1); });
  addButton(tr("Move down"), QStringLiteral("moveDown"), [this] { moveCurrent(1); });
  buttons->addStretch(1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_grid, 1);
  layout->addLayout(buttons);
}

void FieldListEditor::setFields(const QList<EditedField>& fields) {
  m_fields = fields;
  rebuild(fields.isEmpty() ? -1 : 0);
  emit changed();
}

void FieldListEditor::addField() {
  const int at = currentRow() + 1;
  EditedField field;
  field.def.name = tr("Field%1").arg(m_fields.size() + 1);
  field.def.type = FieldType::Alpha;
  field.def.width = 20;
  m_fields.insert(at, field);
  rebuild(at);
  emit changed();
  // The next thing to do is to name it: its name is open for typing.
  m_grid->setFocus(Qt::OtherFocusReason);
  m_grid->editItem(m_grid->item(at, kName));
}

void FieldListEditor::removeCurrent() {
  const int row = currentRow();
  if (row < 0) return;
  m_fields.removeAt(row);
  rebuild(std::min(row, int(m_fields.size()) - 1));
  emit changed();
}

void FieldListEditor::moveCurrent(int by) {
  const int row = currentRow();
  const int to = row + by;
  if (row < 0 || to < 0 || to >= m_fields.size()) return;
  m_fields.move(row, to);
  rebuild(to);
  emit changed();
}

int FieldListEditor::currentRow() const {
  const int row = m_grid->currentRow();
  return row < m_fields.size() ? row : int(m_fields.size()) - 1;
}

void FieldListEditor::rebuild(int currentRow) {
  const QSignalBlocker quiet(m_grid);
  m_grid->clearContents();
  m_grid->setRowCount(int(m_fields.size()));
  for (int row = 0; row < m_fields.size(); ++row) fillRow(row);
  if (currentRow >= 0) m_grid->setCurrentCell(currentRow, kName);
}

void FieldListEditor::fillRow(int row) {
  const EditedField& field = m_fields[row];
  const bool fromTable = field.origin >= 0;

  m_grid->setItem(row, kName, new QTableWidgetItem(field.def.name));

  auto* type = new QComboBox;
  if (fromTable || !m_offeredTypes.contains(field.def.type)) {
    type->addItem(fieldTypeName(field.def.type), int(field.def.type));
  }
  if (!fromTable) {
    for (FieldType offered : m_offeredTypes) type->addItem(fieldTypeName(offered), int(offered));
  }
  type->setCurrentIndex(type->findData(int(field.def.type)));
  type->setEnabled(!fromTable);
  m_grid->setCellWidget(row, kType, type);

  auto* size = new QSpinBox;
  const FieldType kind = field.def.type;
  size->setEnabled(hasSize(kind) && (!fromTable || kind != FieldType::Bcd));
  if (hasSize(kind)) {
    size->setRange(smallestSize(kind), largestSize(kind));
  } else {
    size->setRange(field.def.width, field.def.width);  // e.g. the part of a memo in the record
  }
  size->setValue(field.def.width);
  m_grid->setCellWidget(row, kSize, size);

  auto* key = new QTableWidgetItem;
  key->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  key->setCheckState(field.key ? Qt::Checked : Qt::Unchecked);
  m_grid->setItem(row, kKey, key);

  connect(type, &QComboBox::activated, this, [this, row, type](int item) {
    const auto chosen = FieldType(type->itemData(item).toInt());
    EditedField& edited = m_fields[row];
    edited.def.type = chosen;
    if (hasSize(chosen)) {
      edited.def.width = std::clamp(edited.def.width, smallestSize(chosen), largestSize(chosen));
      if (chosen != FieldType::Bcd && edited.def.width == 0) edited.def.width = 20;
    } else {
      edited.def.width = 0;
    }
    const QSignalBlocker quiet(m_grid);
    fillRow(row);
    emit changed();
  });
  connect(size, &QSpinBox::valueChanged, this, [this, row](int value) {
    m_fields[row].def.width = value;
    emit changed();
  });
}

}  // namespace host
