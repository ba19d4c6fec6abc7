#pragma once

#include <QString>
#include <functional>

#include "host/forms/form.h"
#include "paradox/status.h"

namespace host {

// Opens the form named `name` ("kilnset.fsl", "PICKMERE", "tweakel": the
// base name matched without regard to case, the extension optional) from the
// plug-ins in the forms directory, builds it, shows it application-modal and
// runs its open handlers. The host owns the form until closeForm. A missing
// or broken plug-in answers a failure that says why.
// With `posting`, the form's posts go ahead only within that transaction
// (Form::postWithin), from before its open handlers run.
Result<Form*> openForm(const QString& name, DeferredTransaction* posting = nullptr);

// Waits, handling events, until `form` hands back its result; answers it.
// Closing the window by its close control ends the wait with empty text.
QString waitForm(Form* form);

// Closes and destroys a form that openForm opened.
void closeForm(Form* form);

// The open form (the main window included) whose window title is `title`.
Form* findOpenForm(const QString& title);

// Registers a form shown as the main window, so dialogs open over it and
// findOpenForm knows it.
void registerMainForm(Form* form);
Form* mainForm();  // nullptr when none is registered

// Where the plug-ins are looked for: by default the install's forms folder
// found from the program's executable (../lib/vardeck/forms). For tests.
void setFormsDirectory(const QString& directory);
QString formsDirectory();

// Called with each form right after openForm showed it: lets a test drive a
// dialog that a handler is waiting for. Empty to remove.
void setFormOpenedHook(std::function<void(Form&)> hook);

}  // namespace host
