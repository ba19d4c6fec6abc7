#include "paradox/post_lock.h"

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

}  // namespace host::paradox
