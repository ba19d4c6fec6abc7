#pragma once

#include <QDialog>

#include "host/export/export_target.h"

class QComboBox;
class QLineEdit;

namespace host {

// Where and how to export a table window's view: the format, the file, and
// for CSV the encoding, delimiter and quote; or a PostgreSQL server (its
// connection string and the schema), which takes the whole table with its
// keys and rules as `vardeck migrate` moves it.
class ExportDialog : public QDialog {
  Q_OBJECT

 public:
  ExportDialog(const QString& suggestedPath, QWidget* parent = nullptr);

  // Whether the table goes to a server rather than into a file.
  bool toServer() const;
  exporting::Format format() const;
  exporting::CsvOptions csvOptions() const;
  QString path() const;
  QString conninfo() const;
  QString schema() const;

 private:
  void formatChanged();
  void choosePath();

  QComboBox* m_format = nullptr;
  QLineEdit* m_path = nullptr;
  QComboBox* m_encoding = nullptr;
  QComboBox* m_delimiter = nullptr;
  QComboBox* m_quote = nullptr;
  QLineEdit* m_server = nullptr;
  QLineEdit* m_schema = nullptr;
  QWidget* m_browse = nullptr;
};

}  // namespace host
