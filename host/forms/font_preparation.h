#pragma once

#include <thread>

namespace host {

// Loads the system's font configuration, and Qt's font database from it, on
// a thread of its own while the main window is built: reading it takes as
// long as the rest of the window's set-up, which mostly waits on the session
// bus, and the first frame's text needs it. Made just after the application
// (the database is the application's); wait() (or the end of its scope)
// before the window is shown, so that Qt finds both made. A font Qt needs
// sooner waits for the database, or loads the configuration beside it and
// one of the two is thrown away: what is found is the same either way.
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
