#pragma once

#include <QString>

namespace host::paradox {

// Holds the lock that posts to one table take turns on: an advisory lock
// (flock) on a file beside the table, which the system lets go of when the
// process ends, so a crash leaves no stale lock. One holder at a time, even
// within a process: a post made while its caller holds the lock goes
// through postChangeHeld.
class PostLock {
 public:
  explicit PostLock(const QString& path);
  ~PostLock();
  PostLock(const PostLock&) = delete;
  PostLock& operator=(const PostLock&) = delete;
  bool held() const { return m_held; }

 private:
  int m_fd = -1;
  bool m_held = false;
};

// Makes the file or folder at `path` durable, as far as the disk says.
bool syncPath(const QString& path, bool directory);

}  // namespace host::paradox
