#pragma once

#include "host/windows/window_service.h"

namespace host {

// The host's own windows, made with Qt Widgets: each opens beside the main
// window, non-modal, and deletes itself when closed.
class QtWindowService : public WindowService {
 public:
  void openTable(const QString& path) override;
  void openQuery(const QString& path) override;
  void restructureTable(const QString& path) override;
  void createTable(const QString& proposedName) override;
  void runForm(const QString& path) override;
  void designForm(const QString& path) override;
  void newForm() override;
  void viewReport(const QString& path) override;
  void designReport(const QString& path) override;
  void newReport() override;
};

}  // namespace host
