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

// The super-journal a rollback journal names at its end, as SQLite writes
// it: the name, its length (4 bytes, big-endian), a checksum (4) and a
// magic (8); empty when the journal names none.
QByteArray superJournalNamedBy(const QString& journal) {
  static const QByteArray kMagic("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);
  constexpr qint64 kTail = 16;
  constexpr quint32 kLongestName = 4096;
  QFile file(journal);
  if (!file.open(QIODevice::ReadOnly) || file.size() < kTail) return {};
  if (!file.seek(file.size() - kTail)) return {};
  const QByteArray tail = file.read(kTail);
  if (tail.size() != kTail || tail.mid(8) != kMagic) return {};
  const auto* p = reinterpret_cast<const unsigned char*>(tail.constData());
  const quint32 length = quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
  if (length == 0 || length > kLongestName || length > file.size() - kTail) return {};
  if (!file.seek(file.size() - kTail - length)) return {};
  return file.read(length);
}

// Whether a super-journal left by a dead process is still needed: while a
// table's journal it lists still names it, SQLite rolls that table back
// through it (and then removes it). One that no journal names is what a
// process left when it died after every table had committed.
bool stillNeeded(const QString& superJournal) {
  QFile file(superJournal);
  constexpr qint64 kMostBytes = 1 << 20;
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMostBytes) return true;
  const QByteArray own = QFile::encodeName(QFileInfo(superJournal).absoluteFilePath());
  for (const QByteArray& child : file.readAll().split('\0')) {
    if (child.isEmpty()) continue;
    const QByteArray named = superJournalNamedBy(QFile::decodeName(child));
    if (!named.isEmpty() && (named == own || named == QFile::encodeName(superJournal)))
      return true;
  }
  return false;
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
    if (!name.startsWith(kPrefix)) continue;
    const qsizetype superAt = name.indexOf(kSuffix + QStringLiteral("-mj"));
    if (superAt > kPrefix.size()) {
      // A super-journal goes once its process is gone and no table needs it.
      const QString main = QDir(directory).filePath(name.left(superAt + kSuffix.size()));
      if (!(QFile::exists(main) && inUse(main)) && !stillNeeded(path)) QFile::remove(path);
      continue;
    }
    if (!name.endsWith(kSuffix) || name.size() < kPrefix.size() + kSuffix.size()) continue;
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
