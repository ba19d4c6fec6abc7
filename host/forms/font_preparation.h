#pragma once

#include <thread>

namespace host {

// Loads the system's font configuration on a thread of its own while the
// main window is built: reading it takes as long as the rest of the window's
// set-up, which mostly waits on the display and the session bus, and the
// first frame's text needs it. Made just after the application; wait() (or
// the end of its scope) before the window is shown, so that Qt finds the
// configuration loaded. A font Qt needs sooner loads it on its own; the
// second load is thrown away, so what is found is the same either way.
class FontPreparation {
 public:
  FontPreparation();
  ~FontPreparation();
  FontPreparation(const FontPreparation&) = delete;
  FontPreparation& operator=(const FontPreparation&) = delete;

  void wait();

 private:
  std::thread m_loading;
};

}  // namespace host
