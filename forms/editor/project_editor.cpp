#include "forms/editor/project_editor.h"

#include "forms/editor/editor_layout.h"
#include "host/messages/messages.h"
#include "host/tables/cursor.h"

namespace tweakel {
namespace {

const QString kChanged = "Changed";
const QString kNotChanged = "NotChanged";
const QString kNameField = "CurrentProject";

QString formTable() { return QString::fromUtf8(page().dataModel.data(), page().dataModel.size()); }

}  // namespace

ProjectEditor::ProjectEditor() : Form(tweakel::page(), objects()) {
  on(page().pageName, host::Event::Open, [this](host::EventInfo& info) {
    info.doDefault();
    rememberOpeningName();
  });
  on(page().pageName, host::Event::Close, [this](host::EventInfo&) { closing(); });
  for (std::string_view field : nameFields())
    on(field, host::Event::ChangeValue, [this](host::EventInfo&) { strChanged = kChanged; });
  on("butConfirm", host::Event::PushButton, [this](host::EventInfo&) { confirm(); });
  on("butCancel", host::Event::PushButton, [this](host::EventInfo&) { cancel(); });
}

void ProjectEditor::rememberOpeningName() {
  host::TableCursor tcINI;
  if (tcINI.open(formTable()) && !tcINI.eot()) m_openingName = tcINI.field(kNameField).toString();
}

// Prevents a blank name from being given to every catalogue row: it is
// refused before anything is posted, and the dialog stays open.
bool ProjectEditor::refusesBlankName() {
  for (std::string_view field : nameFields()) {
    if (object(field).value().toString().trimmed().isEmpty()) {
      host::msgStop("Error", "Please enter a valid Project Name");
      return true;
    }
  }
  return false;
}

// A post that fails still hands back the mark: the editor reports nothing.
void ProjectEditor::confirm() {
  if (refusesBlankName()) return;
  (void)endEdit();
  if (strChanged.isEmpty()) strChanged = kNotChanged;
  formReturn(strChanged);
}

void ProjectEditor::cancel() {
  putBackOpeningName();
  formReturn(kNotChanged);
}

// Confirm and Cancel have decided already; the close control decides like Cancel.
void ProjectEditor::closing() {
  if (hasReturned()) return;
  putBackOpeningName();
  formReturn(kNotChanged);
}

// Prevents Cancel, or the close control, from leaving a name that was
// posted while the dialog was open. The name set into the fields replaces
// whatever is being typed, and is posted through the form's own row, so
// nothing of the edit is posted later.
void ProjectEditor::putBackOpeningName() {
  if (!m_openingName) return;
  for (std::string_view field : nameFields()) object(field).setValue(*m_openingName);
  // Cancel reports nothing, as Confirm does; the main window reads the name anew.
  (void)endEdit();
}

}  // namespace tweakel
