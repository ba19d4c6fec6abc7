#pragma once

#include <QKeySequence>
#include <QPoint>
#include <QString>

#include "host/forms/form.h"

namespace mainform {

// The main window, form `brimlow`: the object browser of the current
// project. Its page methods carry the runtime's names; the four state values
// live for the window's lifetime and are shared by all its handlers.
class MainForm : public host::Form {
 public:
  MainForm();

  const QString& CurrentObj() const { return m_CurrentObj; }
  const QString& CurrentType() const { return m_CurrentType; }
  const QString& CurrentProj() const { return m_CurrentProj; }
  const QString& CurrentDir() const { return m_CurrentDir; }

  // Page methods of thePage.
  void ChangeObj(const QString& Name, const QString& Pic1, const QString& Pic2,
                 const QString& aType);
  void BuildProject();
  void ChangeProject();
  void ModifyProject();

 private:
  enum class ObjectButton { New, Open, Design };

  void startUp(host::EventInfo& info);
  void closing();
  // The box for a PROINI.DB that does not open, at start-up, closing and rename.
  static void warnIniNotOpened();
  void restrictList(const QString& project, const QString& category);
  void refuseRename(const QString& oldName, const host::Status& why);
  void popUpMenu(const QPoint& globalPos);
  void showAbout();
  void objectCommand(ObjectButton button);
  QString objectPath() const;
  void registerKeyboard();
  void describeKeys();
  static QKeySequence categoryKeys(int digit);

  QString m_CurrentObj;
  QString m_CurrentType;
  QString m_CurrentProj;
  QString m_CurrentDir;
};

}  // namespace mainform
