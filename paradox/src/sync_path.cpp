#include "paradox/src/sync_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>

namespace host::paradox {

bool syncPath(const QString& path, bool directory) {
  const int fd =
      ::open(QFile::encodeName(path).constData(), directory ? O_RDONLY | O_DIRECTORY : O_RDONLY);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

}  // namespace host::paradox
