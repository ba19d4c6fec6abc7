#include "host/windows/code_page_delegate.h"

#include <QLineEdit>

#include "host/tables/paradox/code_page.h"

namespace host {

CodePageValidator::CodePageValidator(int codePage, QObject* parent)
    : QValidator(parent), m_codePage(codePage) {}

QValidator::State CodePageValidator::validate(QString& input, int& /*pos*/) const {
  QChar missing;
  if (paradox::sharedCodePage(m_codePage).encodeExactly(input, &missing)) return Acceptable;
  emit refused(missing);
  return Invalid;
}

CodePageDelegate::CodePageDelegate(QObject* parent, std::function<int()> codePage,
                                   std::function<bool(int column)> holdsText)
    : QStyledItemDelegate(parent),
      m_codePage(std::move(codePage)),
      m_holdsText(std::move(holdsText)) {}

QWidget* CodePageDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
  QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
  auto* line = qobject_cast<QLineEdit*>(editor);
  const int codePage = m_codePage();
  // Without a code page iconv knows, every byte is kept and nothing is refused.
  if (!line || codePage <= 0 || !m_holdsText(index.column()) ||
      !paradox::sharedCodePage(codePage).ok())
    return editor;
  auto* validator = new CodePageValidator(codePage, line);
  connect(validator, &CodePageValidator::refused, this,
          [this, codePage](QChar character) { emit refused(character, codePage); });
  line->setValidator(validator);
  return editor;
}

}  // namespace host
