#include "paradox/src/post_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace host::paradox {

PostLock::PostLock(const QString& path) {
  const QFileInfo table(path);
  const QString lock =
      table.absoluteDir().filePath(QStringLiteral(".%1.post-lock").arg(table.fileName()));
  m_fd = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  m_held = m_fd >= 0 && ::flock(m_fd, LOCK_EX) == 0;
}

PostLock::~PostLock() {
  if (m_fd >= 0) ::close(m_fd);
}

bool syncPath(const QString& path, bool directory) {
  const int fd =
      ::open(QFile::encodeName(path).constData(), directory ? O_RDONLY | O_DIRECTORY : O_RDONLY);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

}  // namespace host::paradox
