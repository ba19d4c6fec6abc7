#pragma once

#include <QString>
#include <optional>

#include "host/forms/form.h"

namespace tweakel {

// The project editor: edits the current project's name in PROINI.DB in place.
//
// Cancel and the window's close control put back the name the dialog opened
// with, a change already posted included, and hand back "NotChanged": the
// main window renames the catalogue only on "Changed", so a name left behind
// would name no catalogued object.
class ProjectEditor : public host::Form {
 public:
  ProjectEditor();

 private:
  void rememberOpeningName();
  void confirm();
  bool refusesBlankName();
  void cancel();
  void closing();
  void putBackOpeningName();

  QString strChanged;
  std::optional<QString> m_openingName;  // none when PROINI.DB did not open
};

}  // namespace tweakel
