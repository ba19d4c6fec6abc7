#pragma once

#include <QDialog>

#include "host/tables/table_information.h"

namespace host {

// The Information view: what tableInformation() says, one labelled line each.
class InformationDialog : public QDialog {
  Q_OBJECT

 public:
  InformationDialog(const QString& title, const InformationLines& lines, QWidget* parent = nullptr);
};

}  // namespace host
