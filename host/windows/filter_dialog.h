#pragma once

#include <QDialog>
#include <QList>

#include "host/query/filter_rows.h"
#include "paradox/table_def.h"

class QLabel;
class QLineEdit;

namespace host {

// A condition for each field, written as query conditions are (see
// query::Condition). OK is refused while a condition does not parse: the
// reason shows, the cursor goes where it failed, and nothing changes.
class FilterDialog : public QDialog {
  Q_OBJECT

 public:
  FilterDialog(const TableDef& def, const QStringList& texts, QWidget* parent = nullptr);

  // The texts as written, one per field ("" for none).
  QStringList texts() const;
  // The parsed conditions of the fields that have one; valid after accept().
  const QList<FieldCondition>& conditions() const { return m_conditions; }
  // Parses every text; false, with the reason shown, at the first that fails.
  bool check();

  void accept() override;

 private:
  TableDef m_def;
  QList<QLineEdit*> m_edits;
  QLabel* m_error = nullptr;
  QList<FieldCondition> m_conditions;
};

}  // namespace host
