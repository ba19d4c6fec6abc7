#pragma once

#include <QString>

namespace host {

// The host's own windows for objects: tables, forms and reports. Each request
// opens its window beside the caller, non-modal, and returns at once; the
// window stays open and is the host's to manage. A file that is missing,
// damaged or cannot be read shows a window or box that says so.
class WindowService {
 public:
  virtual ~WindowService() = default;
  virtual void openTable(const QString& path) = 0;            // table window
  virtual void openQuery(const QString& path) = 0;            // a saved query's answer
  virtual void restructureTable(const QString& path) = 0;     // restructure dialog
  virtual void createTable(const QString& proposedName) = 0;  // create-table dialog
  virtual void runForm(const QString& path) = 0;
  virtual void designForm(const QString& path) = 0;
  virtual void newForm() = 0;
  virtual void viewReport(const QString& path) = 0;
  virtual void designReport(const QString& path) = 0;
  virtual void newReport() = 0;
};

// The installed service; the Qt windows unless another was installed.
WindowService& windows();
// Installs `service` (not owned); nullptr puts the Qt windows back.
void installWindowService(WindowService* service);

}  // namespace host
