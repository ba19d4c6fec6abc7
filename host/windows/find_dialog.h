#pragma once

#include <QDialog>

#include "host/windows/table_find.h"
#include "paradox/table_def.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace host {

// What to find: a value, in one field or all, matched exactly, at the start
// or anywhere, without regard to case unless asked.
class FindDialog : public QDialog {
  Q_OBJECT

 public:
  FindDialog(const TableDef& def, const FindRequest& last, QWidget* parent = nullptr);
  FindRequest request() const;

 private:
  QLineEdit* m_text = nullptr;
  QComboBox* m_field = nullptr;
  QComboBox* m_match = nullptr;
  QCheckBox* m_case = nullptr;
};

}  // namespace host
