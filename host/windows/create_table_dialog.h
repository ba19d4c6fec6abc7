#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QSpinBox;

namespace host {

class FieldListEditor;

// Defines a new Paradox table (its name, proposed by the caller, its folder,
// level, code page, password, memo size, fields and key) and writes it with
// its .PX when keyed. The folder starts as the current project's directory
// (the working directory when there is none); the name ends in ".DB" as the
// builder catalogues tables. Non-modal; deletes itself when closed.
class CreateTableDialog : public QDialog {
  Q_OBJECT

 public:
  static CreateTableDialog* open(const QString& proposedName);

  QLineEdit* nameEdit() const { return m_name; }
  QLineEdit* folderEdit() const { return m_folder; }
  QComboBox* levelChoice() const { return m_level; }
  QLineEdit* passwordEdit() const { return m_password; }
  QSpinBox* memoSizeChoice() const { return m_memoSize; }
  FieldListEditor* editor() const { return m_editor; }
  // Where the table is written: the name in the folder, ending in ".DB".
  QString targetPath() const;
  // Writes the table as Create does, telling the user the outcome; answers
  // whether it was written.
  bool create();

 private:
  explicit CreateTableDialog(const QString& proposedName);

  QLineEdit* m_name = nullptr;
  QLineEdit* m_folder = nullptr;
  QComboBox* m_level = nullptr;
  QComboBox* m_codePage = nullptr;
  QLineEdit* m_password = nullptr;
  QSpinBox* m_memoSize = nullptr;
  FieldListEditor* m_editor = nullptr;
};

// The current project's directory as PROINI.DB in the working directory
// names it, or the working directory when it names none that exists.
QString currentProjectDirectory();

}  // namespace host
