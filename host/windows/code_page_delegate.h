#pragma once

#include <QStyledItemDelegate>
#include <QValidator>
#include <functional>

#include "paradox/table_def.h"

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
// Numbers, dates, times and timestamps are typed as text (see typedEntry);
// text that reads as no such value keeps the cell open and is told through
// refusedEntry(), and a cell closed unchanged keeps its value exactly.
class CodePageDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  // `shape` gives what typing makes of the text of a typed cell (its
  // picture's constants and case) before it is read.
  CodePageDelegate(QObject* parent, std::function<int()> codePage,
                   std::function<FieldDef(int column)> fieldOf,
                   std::function<QString(int column, const QString& text)> shape);

  // The role the text of a typed cell, as shaped, is given to the model
  // with, after its value.
  static constexpr int kTypedTextRole = Qt::UserRole + 40;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override;

 signals:
  void refused(QChar character, int codePage) const;
  void refusedEntry(const QString& why) const;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override;

 private:
  std::function<int()> m_codePage;
  std::function<FieldDef(int column)> m_fieldOf;
  std::function<QString(int column, const QString& text)> m_shape;
};

}  // namespace host
