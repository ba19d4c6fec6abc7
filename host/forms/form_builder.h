#pragma once

#include "paradox/status.h"

namespace host {

struct FormImpl;

// Makes the widgets of a form's layout rows, in their order, each kind by
// its factory; checks names and parents.
Status buildObjects(FormImpl& form);

}  // namespace host
