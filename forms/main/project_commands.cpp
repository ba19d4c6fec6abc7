#include <QList>

#include "forms/main/main_form.h"
#include "forms/main/project_rename.h"
#include "host/forms/open_forms.h"
#include "host/messages/messages.h"
#include "host/tables/cursor.h"

namespace mainform {

using host::MenuItem;

namespace {

// Opens the dialog by name, waits for its result and closes it. A dialog
// that does not open gets its failure box and leaves the result empty.
QString runDialog(const QString& name, const QString& failureTitle, const QString& failureText) {
  host::Result<host::Form*> dialog = host::openForm(name);
  if (!dialog) {
    host::msgStop(failureTitle, failureText);
    return {};
  }
  const QString result = host::waitForm(dialog.value());
  host::closeForm(dialog.value());
  return result;
}

// The editor has already posted the new name; a rename that could not be
// made whole gives PROINI.DB its old name back.
host::Status putBackName(const QString& name) {
  host::TableCursor ini;
  if (host::Status s = ini.open(QStringLiteral("PROINI.DB")); !s) return s;
  if (host::Status s = ini.edit(); !s) return s;
  if (host::Status s = ini.setField(QStringLiteral("CurrentProject"), name); !s) return s;
  if (host::Status s = ini.endEdit(); !s) return s;
  return ini.close();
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
          "Problems?: the issue tracker named in README.md, under \"Reporting problems\""));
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

// The catalogue and the register follow the new name together, or PROINI.DB
// gets the old name back and the user is told why.
void MainForm::ModifyProject() {
  const QString result = runDialog(QStringLiteral("tweakel"), QStringLiteral("Nope!"),
                                   QStringLiteral("Couldn't open form!"));
  if (result != QLatin1String("Changed")) return;
  host::message(QStringLiteral("Project name was changed!"));
  const QString oldName = m_CurrentProj;
  host::TableCursor ini;
  if (!ini.open(QStringLiteral("PROINI.DB"))) {
    warnIniNotOpened();
  } else {
    m_CurrentProj = ini.field(QStringLiteral("CurrentProject")).toString();
  }
  if (!host::findOpenForm(oldName)) {
    host::msgInfo(QStringLiteral("Hey!"),
                  QStringLiteral("Could not attach to form ") + m_CurrentProj);
  }
  (void)ini.close();  // read only: nothing to post

  const QString newName = m_CurrentProj;
  host::TableCursor catalogue;
  const QString catalogueTable = object("OBJTBL").tableName();
  if (catalogueTable.isEmpty() || !catalogue.open(catalogueTable)) {
    host::msgInfo(QStringLiteral("Warning"), QStringLiteral("Could not attach to object table"));
    if (newName != oldName) {
      m_CurrentProj = oldName;
      if (host::Status back = putBackName(oldName); !back) {
        host::msgStop(
            QStringLiteral("Error"),
            QStringLiteral("PROINI.DB could not get the old name back: ") + back.message());
      }
    }
    return;
  }
  if (host::Status renamed = renameProject(catalogue, oldName, newName); !renamed) {
    m_CurrentProj = oldName;
    QString text =
        QStringLiteral("The project keeps its name \"%1\": %2").arg(oldName, renamed.message());
    if (host::Status back = putBackName(oldName); !back) {
      text += QStringLiteral("\nPROINI.DB could not get the old name back: ") + back.message();
    }
    host::msgStop(QStringLiteral("Error"), text);
  } else {
    // The rename is committed: the cursor holds no row left to post.
    (void)catalogue.close();
  }
  restrictList(m_CurrentProj, m_CurrentType);
}

}  // namespace mainform
