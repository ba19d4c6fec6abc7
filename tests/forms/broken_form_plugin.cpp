#include "broken_form_plugin.h"

// A data relocation is resolved when the library loads, so the load fails.
extern int vardeckValueThatNothingDefines;
[[gnu::used]] int* const kNeededValue = &vardeckValueThatNothingDefines;

namespace probe {

std::unique_ptr<host::Form> BrokenFormPlugin::createForm() { return nullptr; }

}  // namespace probe
