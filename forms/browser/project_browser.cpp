#include "forms/browser/project_browser.h"

#include "forms/browser/browser_layout.h"
#include "host/messages/messages.h"
#include "host/tables/cursor.h"

namespace pickmere {
namespace {

const QString kIniTable = "proini.db";

// The fields of PROINI.DB's row that a change of project overwrites, each
// with the PROJLIST.DB field it takes its value from.
struct CopiedField {
  const char* iniField;
  const char* listField;
};
constexpr CopiedField kRowWritten[] = {
    {"CurrentProject", "Project"},
    {"ProjectDesc", "ProjectDesc"},
    {"ProjDirectory", "ProjDirectory"},
};

}  // namespace

ProjectBrowser::ProjectBrowser() : Form(pickmere::page(), objects()) {
  on(page().pageName, host::Event::Open, [this](host::EventInfo& info) {
    info.doDefault();
    showCurrentProject();
    // The keyboard starts in the register, its first row current: arrows
    // and Enter alone then change the project.
    host::FormObject list = object("PROJLIST");
    list.setAccessibleName("Registered projects");
    list.moveTo();
  });
  on("fChange", host::Event::PushButton, [this](host::EventInfo&) { confirm(); });
  on("butCancel", host::Event::PushButton, [this](host::EventInfo&) { formReturn("Cancel"); });
  // Every field of the list's record row: the row counts, not the column.
  for (const host::ObjectSpec& object : objects()) {
    if (object.kind == host::Kind::Column)
      on(object.name, host::Event::MouseDouble, [this](host::EventInfo&) { doubleClickRow(); });
  }
}

void ProjectBrowser::showCurrentProject() {
  host::TableCursor tcINI;
  if (!tcINI.open(kIniTable)) {
    host::msgStop("Error", "Could not open table");
    return;
  }
  object("fCurrent").setValue(tcINI.field("CurrentProject"));
  (void)tcINI.close();  // read only: nothing to post
}

void ProjectBrowser::SelectProject() {
  object("fNew").setValue(object("PROJLIST").fieldValue("Project").toString());
}

// What is written comes from the list's current row, never from fNew; the
// outcomes of the edit and the post are not the browser's to report.
void ProjectBrowser::ChangeProject() {
  host::TableCursor tcINI;
  if (!tcINI.open(kIniTable)) {
    host::msgStop("Error", "Could not open table, aborting...");
    return;
  }
  const host::FormObject list = object("PROJLIST");
  (void)tcINI.edit();  // not the browser's to report, as above
  for (const CopiedField& copied : kRowWritten)
    (void)tcINI.setField(copied.iniField, list.fieldValue(copied.listField));
  (void)tcINI.endEdit();
  (void)tcINI.close();
}

// A name typed into fNew with no row of the list current would select no
// project: ChangeProject would blank PROINI.DB's row.
void ProjectBrowser::confirm() {
  if (object("fNew").value().toString().isEmpty() || object("PROJLIST").currentRow() < 0) {
    host::msgStop("Error", "Please enter a valid NEW Project");
    return;
  }
  ChangeProject();
  formReturn("Changed");
}

void ProjectBrowser::doubleClickRow() {
  SelectProject();
  object("fChange").run(host::Event::PushButton);
}

}  // namespace pickmere
