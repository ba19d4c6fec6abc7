#include "host/windows/code_page_delegate.h"

#include <QKeyEvent>
#include <QLineEdit>

#include "paradox/code_page.h"
#include "paradox/value_text.h"

namespace host {

CodePageValidator::CodePageValidator(int codePage, QObject* parent)
    : QValidator(parent), m_codePage(codePage) {}

QValidator::State CodePageValidator::validate(QString& input, int& /*pos*/) const {
  QChar missing;
  if (paradox::sharedCodePage(m_codePage).encodeExactly(input, &missing)) return Acceptable;
  emit refused(missing);
  return Invalid;
}

namespace {

// Where an editor of a typed value keeps what it was opened with.
constexpr char kOpenedWith[] = "openedWith";
constexpr char kColumn[] = "column";

bool holdsText(FieldType type) { return type == FieldType::Alpha || type == FieldType::Memo; }

}  // namespace

CodePageDelegate::CodePageDelegate(QObject* parent, std::function<int()> codePage,
                                   std::function<FieldDef(int column)> fieldOf,
                                   std::function<QString(int column, const QString& text)> shape)
    : QStyledItemDelegate(parent),
      m_codePage(std::move(codePage)),
      m_fieldOf(std::move(fieldOf)),
      m_shape(std::move(shape)) {}

QWidget* CodePageDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
  const FieldDef field = m_fieldOf(index.column());
  if (isTypedEntry(field.type)) {
    // Qt's own editors for these round numbers to two decimals and read
    // digits typed into a date section by section.
    auto* line = new QLineEdit(parent);
    line->setFrame(false);
    line->setProperty(kColumn, index.column());
    return line;
  }
  QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
  auto* line = qobject_cast<QLineEdit*>(editor);
  const int codePage = m_codePage();
  // Without a code page iconv knows, every byte is kept and nothing is refused.
  if (!line || codePage <= 0 || !holdsText(field.type) || !paradox::sharedCodePage(codePage).ok())
    return editor;
  auto* validator = new CodePageValidator(codePage, line);
  connect(validator, &CodePageValidator::refused, this,
          [this, codePage](QChar character) { emit refused(character, codePage); });
  line->setValidator(validator);
  return editor;
}

void CodePageDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  auto* line = qobject_cast<QLineEdit*>(editor);
  if (!line || !line->property(kColumn).isValid()) {
    QStyledItemDelegate::setEditorData(editor, index);
    return;
  }
  const QString text = entryText(m_fieldOf(index.column()), index.data(Qt::EditRole));
  line->setProperty(kOpenedWith, text);
  line->setText(text);
}

void CodePageDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                    const QModelIndex& index) const {
  auto* line = qobject_cast<QLineEdit*>(editor);
  if (!line || !line->property(kColumn).isValid()) {
    QStyledItemDelegate::setModelData(editor, model, index);
    return;
  }
  if (line->text() == line->property(kOpenedWith).toString()) return;
  const QString text = m_shape(index.column(), line->text());
  auto value = typedEntry(m_fieldOf(index.column()), text);
  if (!value) {
    emit refusedEntry(value.status().message());
    return;
  }
  if (model->setData(index, *value, Qt::EditRole)) model->setData(index, text, kTypedTextRole);
}

bool CodePageDelegate::eventFilter(QObject* object, QEvent* event) {
  auto* line = qobject_cast<QLineEdit*>(object);
  if (line && line->property(kColumn).isValid() && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    const bool leaves = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab ||
                        key == Qt::Key_Backtab;
    if (leaves && line->text() != line->property(kOpenedWith).toString()) {
      const int column = line->property(kColumn).toInt();
      const auto value = typedEntry(m_fieldOf(column), m_shape(column, line->text()));
      if (!value) {
        // The cell stays open with what was typed, to be put right.
        emit refusedEntry(value.status().message());
        return true;
      }
    }
  }
  return QStyledItemDelegate::eventFilter(object, event);
}

}  // namespace host
