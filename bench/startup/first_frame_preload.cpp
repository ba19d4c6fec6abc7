// Preloaded into the program under measurement (LD_PRELOAD), so the program
// itself starts exactly as a user starts it and still reports its first
// frame: a FirstFrame on the first window that paints, set up as the
// program's GUI application is made. A program that makes a text-only
// application first (for its command line) gets none for that one.
#include <stdlib.h>

#include <QApplication>

#include "bench/startup/first_frame.h"

namespace {

// Processes the program starts (dbus-launch, for one, which its start waits
// for) start without this library, as they would outside the benchmark.
[[gnu::constructor]] void leaveChildrenAlone() { unsetenv("LD_PRELOAD"); }

void watchFirstFrame() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
    new FirstFrame(nullptr, app);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(watchFirstFrame)
