#include <QList>

#include "forms/main/main_form.h"
#include "forms/main/project_rename.h"
#include "host/forms/open_forms.h"
#include "host/messages/messages.h"
#include "host/tables/cursor.h"
#include "host/tables/deferred_transaction.h"

namespace mainform {

using host::MenuItem;

namespace {

// Opens the dialog by name, waits for its result and closes it. A dialog
// that does not open gets its failure box and leaves the result empty.
QString runDialog(const QString& name, const QString& failureTitle, const QString& failureText,
                  host::DeferredTransaction* posting = nullptr) {
  host::Result<host::Form*> dialog = host::openForm(name, posting);
  if (!dialog) {
    host::msgStop(failureTitle, failureText);
    return {};
  }
  const QString result = host::waitForm(dialog.value());
  host::closeForm(dialog.value());
  return result;
}

// What a rename acts on: PROINI.DB still names the project the window
// shows, else another process changed it meanwhile.
host::Status stillCurrent(const QString& name, const QString& directory) {
  host::TableCursor ini;
  if (host::Status s = ini.open(QStringLiteral("PROINI.DB")); !s) return s;
  const QString stored = ini.field(QStringLiteral("CurrentProject")).toString();
  if (stored == name && ini.field(QStringLiteral("ProjDirectory")).toString() == directory) {
    return host::Status::ok();
  }
  return host::Status::error(
      host::Status::Code::Refused,
      QStringLiteral("another process made \"%1\" the current project").arg(stored));
}

}  // namespace

void MainForm::popUpMenu(const QPoint& globalPos) {
  const QList<MenuItem> items = {
      {MenuItem::Kind::Fixed, m_CurrentProj},
      {MenuItem::Kind::Fixed, QStringLiteral("[") + m_CurrentDir + QStringLiteral("..]")},
      {MenuItem::Kind::Separator, {}},
      {MenuItem::Kind::Command, QStringLiteral("Build Project")},
      {MenuItem::Kind::Command, QStringLiteral("Change Project")},
      {MenuItem::Kind::Separator, {}},
      {MenuItem::Kind::Command, QStringLiteral("About")},
      {MenuItem::Kind::Command, QStringLiteral("Exit")},
  };
  const QString choice = host::messages().popupMenu(items, globalPos);
  if (choice == QLatin1String("Build Project")) {
    BuildProject();
  } else if (choice == QLatin1String("Change Project")) {
    ChangeProject();
  } else if (choice == QLatin1String("About")) {
    showAbout();
  } else if (choice == QLatin1String("Exit")) {
    close();
  }
}

void MainForm::showAbout() {
  host::msgInfo(
      QStringLiteral("About Vardeck"),
      QStringLiteral(
          "Build 1.10\nMarch, 1993\n"
          "Problems?: see REPORTING PROBLEMS in \"man brimlow\""));
}

void MainForm::BuildProject() {
  const QString result = runDialog(QStringLiteral("kilnset.fsl"), QStringLiteral("Error"),
                                   QStringLiteral("Could not open form!"));
  if (result == QLatin1String("Complete")) {
    if (host::msgQuestion(QStringLiteral("Build Complete!"),
                          QStringLiteral("Do you wish to change projects?")) ==
        QLatin1String("Yes")) {
      ChangeProject();
    }
  } else {
    host::message(QStringLiteral("New project not generated"));
  }
}

void MainForm::ChangeProject() {
  const QString result = runDialog(QStringLiteral("pickmere.fsl"), QStringLiteral("Error"),
                                   QStringLiteral("Could not open form!"));
  if (result != QLatin1String("Changed")) {
    host::message(QStringLiteral("Project not changed..."));
    return;
  }
  host::TableCursor ini;
  if (!ini.open(QStringLiteral("proini.db"))) {
    host::msgStop(QStringLiteral("Error"), QStringLiteral("Could not open table, aborting..."));
    return;
  }
  m_CurrentProj = ini.field(QStringLiteral("CurrentProject")).toString();
  m_CurrentDir = ini.field(QStringLiteral("ProjDirectory")).toString();
  restrictList(m_CurrentProj, m_CurrentType);
  (void)ini.close();  // read only: nothing to post
}

// PROINI.DB's new name, the catalogue and the register move in one
// transaction, which the editor's post begins: a kill at any moment leaves
// all of them with the old name or all with the new. Nothing is said to be
// done before it is committed, and no box is shown while it is open.
void MainForm::ModifyProject() {
  const QString oldName = m_CurrentProj;
  const QString oldDir = m_CurrentDir;
  if (host::Status current = stillCurrent(oldName, oldDir);
      current.code() == host::Status::Code::Refused) {
    refuseRename(oldName, current);
    return;
  }
  ProjectRename rename;
  const host::Status attached = rename.open(object("OBJTBL").tableName());
  host::DeferredTransaction transaction(
      [oldName, oldDir] { return stillCurrent(oldName, oldDir); });
  const QString result = runDialog(QStringLiteral("tweakel"), QStringLiteral("Nope!"),
                                   QStringLiteral("Couldn't open form!"), &transaction);
  if (result != QLatin1String("Changed")) return;
  if (!transaction.failure()) {
    transaction.rollback();
    refuseRename(oldName, transaction.failure());
    return;
  }
  host::TableCursor ini;
  if (!ini.open(QStringLiteral("PROINI.DB"))) {
    transaction.rollback();
    warnIniNotOpened();
    return;
  }
  const QString newName = ini.field(QStringLiteral("CurrentProject")).toString();
  (void)ini.close();  // read only: nothing to post
  if (!attached || !rename.catalogueOnDisk()) {
    transaction.rollback();
    host::msgInfo(QStringLiteral("Warning"), QStringLiteral("Could not attach to object table"));
    return;
  }
  host::Status renamed = rename.run(oldName, newName);
  if (renamed) renamed = transaction.commit();
  if (!renamed) {
    transaction.rollback();
    refuseRename(oldName, renamed);
    return;
  }
  m_CurrentProj = newName;
  host::message(QStringLiteral("Project name was changed!"));
  if (!host::findOpenForm(oldName)) {
    host::msgInfo(QStringLiteral("Hey!"),
                  QStringLiteral("Could not attach to form ") + m_CurrentProj);
  }
  restrictList(m_CurrentProj, m_CurrentType);
}

// Says why the project keeps its name, then shows what PROINI.DB holds,
// which another process may have changed.
void MainForm::refuseRename(const QString& oldName, const host::Status& why) {
  host::msgStop(
      QStringLiteral("Error"),
      QStringLiteral("The project keeps its name \"%1\": %2").arg(oldName, why.message()));
  host::TableCursor ini;
  if (ini.open(QStringLiteral("PROINI.DB"))) {
    m_CurrentProj = ini.field(QStringLiteral("CurrentProject")).toString();
    m_CurrentDir = ini.field(QStringLiteral("ProjDirectory")).toString();
  }
  restrictList(m_CurrentProj, m_CurrentType);
}

}  // namespace mainform
