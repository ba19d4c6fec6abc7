#pragma once

#include <QDialog>
#include <memory>

#include "host/windows/table_writing.h"
#include "paradox/foreign_table.h"

class QComboBox;
class QLabel;

namespace host {

class FieldListEditor;

// A table's structure (field, type, size, key; for Paradox its version and
// code page), to add, remove, rename, resize and move fields and change the
// key. Saving writes the new table beside the old and swaps it in only when
// the whole copy succeeded, keeping the old one as a backup; a change that
// cuts or drops data says so first. Non-modal; deletes itself when closed.
class RestructureDialog : public QDialog {
  Q_OBJECT

 public:
  // Shown at once; null (the user told why) when the table cannot be opened.
  // `shownAs` is how a table window shows the table (its code page and
  // password): the dialog reads the text as the user sees it.
  static RestructureDialog* open(const QString& path, const ForeignOpenOptions& shownAs = {});

  FieldListEditor* editor() const { return m_editor; }
  // The new table's code page and level (Paradox tables only; null else).
  QComboBox* codePageChoice() const { return m_codePage; }
  QComboBox* levelChoice() const { return m_level; }
  // What the dialog says of the table and of changes it cannot save.
  QString structureText() const;
  QString noteText() const;
  // Saves the edited structure as Save does, telling the user the outcome;
  // answers whether the new table is in place.
  bool save();

 private:
  RestructureDialog(const QString& path, std::unique_ptr<ForeignTable> table,
                    const ForeignOpenOptions& options);
  TableFormat format() const;
  NewTableSpec plan(const TableDef& def) const;
  QString cannotSave() const;

  QString m_path;
  std::unique_ptr<ForeignTable> m_table;
  ForeignOpenOptions m_options;
  QComboBox* m_codePage = nullptr;
  QComboBox* m_level = nullptr;
  FieldListEditor* m_editor = nullptr;
  QLabel* m_structure = nullptr;
  QLabel* m_note = nullptr;
};

}  // namespace host
