#pragma once

// While it lives, a wait for a table another process holds gives up after
// a fraction of a second rather than the busy timeout's ten.
class ShortBusyTimeout {
 public:
  ShortBusyTimeout();
  ~ShortBusyTimeout();
  ShortBusyTimeout(const ShortBusyTimeout&) = delete;
  ShortBusyTimeout& operator=(const ShortBusyTimeout&) = delete;
};
