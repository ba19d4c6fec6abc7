#pragma once

class QDialog;

namespace host {

// Runs `dialog` modally, then gives the keyboard back to the window it stood
// over: with no window manager nothing else does, and the keys typed next
// would go nowhere.
int runModal(QDialog& dialog);

}  // namespace host
