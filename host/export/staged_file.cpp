#include "host/export/staged_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/export/leftover_files.h"

namespace host::exporting {

namespace {

QString systemReason() { return QString::fromLocal8Bit(std::strerror(errno)); }

bool syncPath(const QString& path, int flags) {
  const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  const int why = errno;
  ::close(fd);
  errno = why;
  return synced;
}

}  // namespace

StagedFile::StagedFile(QString destination, OutputRules rules)
    : m_destination(std::move(destination)), m_rules(std::move(rules)) {}

StagedFile::~StagedFile() { discard(); }

Status StagedFile::create() {
  if (Status free = checkOutput(m_destination, m_rules); !free) return free;
  const QFileInfo target(m_destination);
  QTemporaryFile reserved(target.absolutePath() + QLatin1Char('/') +
                          leftoverName(target.fileName() + QStringLiteral(".XXXXXX")));
  reserved.setAutoRemove(false);
  if (!reserved.open())
    return Status::error(Status::Code::IoError,
                         QStringLiteral("Cannot write in %1: %2")
                             .arg(target.absolutePath(), reserved.errorString()));
  m_temporary = reserved.fileName();
  // A temporary file is private to its owner; an export is an ordinary file.
  reserved.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                          QFileDevice::ReadGroup | QFileDevice::ReadOther);
  return Status::ok();
}

Status StagedFile::commit() {
  auto failure = [this](const QString& what) {
    return Status::error(Status::Code::IoError,
                         QStringLiteral("Cannot %1 %2: %3").arg(what, m_destination, systemReason()));
  };
  if (!syncPath(m_temporary, O_RDONLY)) return failure(QStringLiteral("make durable"));
  // rename(2) replaces an existing destination in one step, as QFile::rename does not.
  if (std::rename(QFile::encodeName(m_temporary).constData(),
                  QFile::encodeName(m_destination).constData()) != 0)
    return failure(QStringLiteral("put in place"));
  m_done = true;
  if (!syncPath(QFileInfo(m_destination).absolutePath(), O_RDONLY | O_DIRECTORY))
    return Status::error(Status::Code::IoError,
                         QStringLiteral("%1 is in place, but its folder cannot be made durable: %2")
                             .arg(m_destination, systemReason()));
  return Status::ok();
}

void StagedFile::discard() {
  if (m_done || m_temporary.isEmpty()) return;
  QFile::remove(m_temporary);
  m_done = true;
}

}  // namespace host::exporting
