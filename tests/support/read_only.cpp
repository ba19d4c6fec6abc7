#include "tests/support/read_only.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

namespace {

bool setImmutable(const QString& path, bool on) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

}  // namespace

ReadOnlyPath::ReadOnlyPath(const QString& path) : m_path(path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return;
  m_mode = info.st_mode & 07777;
  (void)::chmod(QFile::encodeName(path).constData(), m_mode & ~0222);
  if (::geteuid() == 0) m_immutable = setImmutable(path, true);
}

ReadOnlyPath::~ReadOnlyPath() {
  if (m_immutable) (void)setImmutable(m_path, false);
  if (m_mode) (void)::chmod(QFile::encodeName(m_path).constData(), m_mode);
}

bool ReadOnlyPath::held() const {
  return m_mode && ::access(QFile::encodeName(m_path).constData(), W_OK) != 0;
}
