#pragma once

#include <QStyledItemDelegate>
#include <QValidator>
#include <functional>

namespace host {

// Refuses, as it is typed or pasted, text that the table's code page cannot
// hold, and tells which character it was (refused()).
class CodePageValidator : public QValidator {
  Q_OBJECT

 public:
  CodePageValidator(int codePage, QObject* parent);
  State validate(QString& input, int& pos) const override;

 signals:
  void refused(QChar character) const;

 private:
  int m_codePage;
};

// The grid's cell editor in Edit mode: text fields get a CodePageValidator
// for the table's code page, whose refusals are told through refused().
class CodePageDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  CodePageDelegate(QObject* parent, std::function<int()> codePage,
                   std::function<bool(int column)> holdsText);
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;

 signals:
  void refused(QChar character, int codePage) const;

 private:
  std::function<int()> m_codePage;
  std::function<bool(int column)> m_holdsText;
};

}  // namespace host
