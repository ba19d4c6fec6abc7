#pragma once

#include <QDialog>

#include "host/export/export_target.h"

class QComboBox;
class QLineEdit;

namespace host {

// Where and how to export a table window's view: the format, the file, and
// for CSV the encoding, delimiter and quote.
class ExportDialog : public QDialog {
  Q_OBJECT

 public:
  ExportDialog(const QString& suggestedPath, QWidget* parent = nullptr);

  exporting::Format format() const;
  exporting::CsvOptions csvOptions() const;
  QString path() const;

 private:
  void formatChanged();
  void choosePath();

  QComboBox* m_format = nullptr;
  QLineEdit* m_path = nullptr;
  QComboBox* m_encoding = nullptr;
  QComboBox* m_delimiter = nullptr;
  QComboBox* m_quote = nullptr;
};

}  // namespace host
