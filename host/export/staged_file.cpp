#include "host/export/staged_file.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace host::exporting {

StagedFile::StagedFile(QString destination) : m_destination(std::move(destination)) {}

StagedFile::~StagedFile() { discard(); }

Status StagedFile::create() {
  const QFileInfo target(m_destination);
  QTemporaryFile reserved(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                          QStringLiteral(".XXXXXX.part"));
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
  // rename(2) replaces an existing destination in one step, as QFile::rename does not.
  if (std::rename(QFile::encodeName(m_temporary).constData(),
                  QFile::encodeName(m_destination).constData()) != 0) {
    return Status::error(Status::Code::IoError,
                         QStringLiteral("Cannot put %1 in place: %2")
                             .arg(m_destination, QString::fromLocal8Bit(std::strerror(errno))));
  }
  m_done = true;
  return Status::ok();
}

void StagedFile::discard() {
  if (m_done || m_temporary.isEmpty()) return;
  QFile::remove(m_temporary);
  m_done = true;
}

}  // namespace host::exporting
