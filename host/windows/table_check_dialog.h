#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>

#include "paradox/foreign_table.h"

class QLabel;
class QListWidget;
class QMenu;
class QPushButton;

namespace host {

struct PendingRepair;

// What verifying a Paradox table found, one finding a line, and a Repair
// button that writes a repaired table beside it, shows what it recovered
// and lost record by record, and offers to put it in place of the damaged
// one (kept in a dated backup folder). Non-modal; deletes itself when closed.
class TableCheckDialog : public QDialog {
  Q_OBJECT

 public:
  // Verifies the table at `path` and shows the findings; `password` opens a
  // protected one. `swapped` runs after a repaired table was put in place.
  static TableCheckDialog* open(const QString& path, const QString& password,
                                std::function<void()> swapped, QWidget* parent = nullptr);
  ~TableCheckDialog() override;

  QString summaryText() const;
  QStringList lines() const;
  bool canRepair() const;
  // Repairs as the Repair button does, asking whether to put the repaired
  // table in place; answers whether it was put in place.
  bool repair();

 private:
  TableCheckDialog(const QString& path, std::function<void()> swapped, QWidget* parent);
  void verify(const QString& password);
  void show(const QString& summary, const QStringList& lines);

  QString m_path;
  QString m_password;
  std::function<void()> m_swapped;
  QLabel* m_summary = nullptr;
  QListWidget* m_list = nullptr;
  QPushButton* m_repair = nullptr;
  std::unique_ptr<PendingRepair> m_pending;
};

// After a Paradox table failed to open in a window: when the verifier can
// still read it, asks whether to verify it, and does so on "Yes" (a repaired
// table put in place then opens in a table window).
void offerTableCheck(const QString& path);

// Adds Verify and Repair to a table window's menu when the table at `path`
// is a Paradox one; `password` gives the password it was opened with,
// `swapped` reopens it.
void addTableCheckActions(QMenu* menu, QWidget* window, const QString& path,
                          const ForeignTableInfo& info, const std::function<QString()>& password,
                          const std::function<void()>& swapped);

}  // namespace host
