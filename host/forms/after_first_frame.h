#pragma once

#include <QWidget>
#include <functional>

namespace host {

// Runs `work` once, just after the top-level `window` has painted its first
// frame since this call: start-up work the first frame does not need waits
// for it, and the user still sees what it says. Nothing runs when the window
// goes before it paints. Of the work asked for one window, the last asked
// runs first.
void afterFirstFrame(QWidget* window, std::function<void()> work);

}  // namespace host
