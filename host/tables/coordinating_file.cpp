#include "host/tables/coordinating_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace host {

namespace {

const QString kPrefix = QStringLiteral(".vardeck-");
const QString kSuffix = QStringLiteral(".main");

// Whether some process holds the lock of the file at `path`. Only a lock of
// our own is taken here, with flock(), which SQLite's own fcntl() locks on
// the same file neither see nor disturb.
bool inUse(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;  // not ours to judge
  const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return locked;
}

}  // namespace

CoordinatingFile::~CoordinatingFile() { remove(); }

// The names are matched by hand: a wildcard filter would compile a regular
// expression at every start-up.
void CoordinatingFile::removeStale(const QString& directory) {
  QDirIterator files(directory, QDir::Files | QDir::Hidden);
  while (files.hasNext()) {
    const QString path = files.next();
    const QString name = files.fileName();
    if (!name.startsWith(kPrefix) || !name.endsWith(kSuffix) ||
        name.size() < kPrefix.size() + kSuffix.size())
      continue;
    if (inUse(path)) continue;
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
  }
}

Status CoordinatingFile::create(const QString& directory) {
  remove();
  removeStale(directory);
  const QString beside = QDir(directory).filePath(kPrefix + QString::number(getpid()) +
                                                  QStringLiteral("-XXXXXX") + kSuffix);
  QTemporaryFile file(beside);
  if (!QFileInfo(directory).isWritable() || !file.open()) {
    file.setFileTemplate(QDir(QDir::tempPath()).filePath(QFileInfo(beside).fileName()));
    if (!file.open()) {
      return Status::error(Status::Code::IoError,
                           QStringLiteral("Cannot make the engine's work file in %1: %2")
                               .arg(directory, file.errorString()));
    }
  }
  file.setAutoRemove(false);
  m_path = file.fileName();
  m_directory = directory;
  m_lock = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC);
  if (m_lock >= 0) ::flock(m_lock, LOCK_EX | LOCK_NB);
  return Status::ok();
}

void CoordinatingFile::remove() {
  if (m_path.isEmpty()) return;
  QFile::remove(m_path);
  QFile::remove(m_path + QStringLiteral("-journal"));
  // Closed last: the lock keeps others from taking the file for stale meanwhile.
  if (m_lock >= 0) ::close(m_lock);
  m_lock = -1;
  m_path.clear();
  m_directory.clear();
}

}  // namespace host
