#pragma once

#include <QString>

namespace host::paradox {

// Holds the lock that posts to one table take turns on: an advisory lock
// (flock) on `.NAME.post-lock` beside the table, which the system lets go
// of when the process ends, so a crash leaves no stale lock. Every writer
// of a table's files, whatever its format, takes it.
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

}  // namespace host::paradox
