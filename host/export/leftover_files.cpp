#include "host/export/leftover_files.h"

#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <cerrno>

namespace host {

namespace {

const QString kPrefix = QStringLiteral(".vardeck-part-");

// The writer's process id in a leftover's name; 0 when the name is not one.
pid_t writerOf(const QString& name) {
  if (!name.startsWith(kPrefix)) return 0;
  const qsizetype dash = name.indexOf(QLatin1Char('-'), kPrefix.size());
  if (dash < 0) return 0;
  bool ok = false;
  const qint64 pid = QStringView(name).mid(kPrefix.size(), dash - kPrefix.size()).toLongLong(&ok);
  return ok && pid > 0 ? pid_t(pid) : 0;
}

// Only a process that certainly does not exist is taken for gone: one of
// another user's answers EPERM and keeps its files.
bool isGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

QString leftoverName(const QString& what) {
  return kPrefix + QString::number(::getpid()) + QLatin1Char('-') + what;
}

// The names are matched by hand: a wildcard filter would compile a regular
// expression for every folder.
QStringList removeLeftovers(const QString& folder) {
  QStringList removed;
  QDirIterator entries(folder, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
  while (entries.hasNext()) {
    const QString path = entries.next();
    const pid_t pid = writerOf(entries.fileName());
    if (pid == 0 || pid == ::getpid() || !isGone(pid)) continue;
    const QFileInfo info = entries.fileInfo();
    const bool gone = info.isDir() && !info.isSymLink() ? QDir(path).removeRecursively()
                                                        : QFile::remove(path);
    if (gone) removed << path;
  }
  return removed;
}

}  // namespace host
