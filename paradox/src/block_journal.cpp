#include "paradox/block_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include "paradox/paradox_format.h"

namespace host::paradox {

namespace {

constexpr char kMagic[] = "vardeck block journal 1\n";
constexpr int kHashSize = 32;

std::function<StepAnswer(WriteStep)>& hook() {
  static std::function<StepAnswer(WriteStep)> stepHook;
  return stepHook;
}

StepAnswer ask(WriteStep step) { return hook() ? hook()(step) : StepAnswer::GoOn; }

QString journalPath(const QString& path) { return writeJournalPath(path); }

Status ioError(const QString& what, int error = errno) {
  return Status::error(Status::Code::IoError, QStringLiteral("%1: %2.").arg(
                                                  what, QString::fromLocal8Bit(strerror(error))));
}

// What a write stopped by the test hook answers; nothing else here answers
// Cancelled.
Status stopped() {
  return Status::error(Status::Code::Cancelled, QStringLiteral("The write was stopped."));
}

class Fd {
 public:
  Fd(const QString& path, int flags, mode_t mode = 0)
      : m_fd(::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC, mode)) {}
  explicit Fd(int fd) : m_fd(fd) {}
  ~Fd() {
    if (m_fd >= 0) ::close(m_fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return m_fd; }
  bool ok() const { return m_fd >= 0; }

 private:
  int m_fd;
};

// pwrite or pread of `length` bytes at `offset`, through short counts and
// interrupted calls.
template <typename Bytes, typename Call>
bool transferAll(int fd, Bytes* bytes, qint64 length, qint64 offset, Call call) {
  while (length > 0) {
    const ssize_t done = call(fd, bytes, size_t(length), off_t(offset));
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    bytes += done;
    length -= done;
    offset += done;
  }
  return true;
}

bool writeAll(int fd, const char* bytes, qint64 length, qint64 offset) {
  return transferAll(fd, bytes, length, offset, ::pwrite);
}

bool readAll(int fd, char* bytes, qint64 length, qint64 offset) {
  return transferAll(fd, bytes, length, offset, ::pread);
}

bool syncFolder(const QString& path) {
  const Fd folder(QFileInfo(path).absolutePath(), O_RDONLY | O_DIRECTORY);
  return folder.ok() && ::fsync(folder.get()) == 0;
}

// One range as it was before the write, and the size its file had.
struct OldRange {
  QString name;  // the file's name beside the table
  qint64 size = 0;
  qint64 offset = 0;
  QByteArray bytes;
};

constexpr qsizetype kMagicSize = qsizetype(sizeof kMagic - 1);

// The magic, the body's length, the body, and a hash of all before it: the
// file may hold the longer tail of an older journal after that.
QByteArray journalBytes(const QList<OldRange>& ranges) {
  QByteArray body;
  QDataStream out(&body, QIODevice::WriteOnly);
  out << quint32(ranges.size());
  for (const OldRange& r : ranges) out << r.name << r.size << r.offset << r.bytes;
  QByteArray bytes(kMagic, kMagicSize);
  QByteArray length(8, '\0');
  putLe32(length.data(), quint32(body.size()));
  bytes += length + body;
  bytes += QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
  return bytes;
}

// The ranges a journal holds; nothing when it is cut short or garbled,
// which only a write stopped before its journal was durable leaves.
std::optional<QList<OldRange>> parseJournal(const QByteArray& bytes) {
  if (bytes.size() < kMagicSize + 8 || !bytes.startsWith(kMagic)) return std::nullopt;
  const qint64 length = le32(bytes.constData() + kMagicSize);
  if (length > bytes.size() - kMagicSize - 8 - kHashSize) return std::nullopt;
  const QByteArray signedPart = bytes.left(kMagicSize + 8 + length);
  if (QCryptographicHash::hash(signedPart, QCryptographicHash::Sha256) !=
      bytes.mid(signedPart.size(), kHashSize))
    return std::nullopt;
  QDataStream in(signedPart.mid(kMagicSize + 8));
  quint32 count = 0;
  in >> count;
  QList<OldRange> ranges;
  for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
    OldRange r;
    in >> r.name >> r.size >> r.offset >> r.bytes;
    ranges << r;
  }
  if (in.status() != QDataStream::Ok || !in.atEnd()) return std::nullopt;
  return ranges;
}

// Puts every range back and cuts each file to its old size.
Status restore(const QString& path, const QList<OldRange>& ranges) {
  const QDir dir = QFileInfo(path).absoluteDir();
  const QString base = QFileInfo(path).completeBaseName();
  for (const OldRange& r : ranges) {
    // Only files of this table's family are ever named.
    if (r.name.contains(QLatin1Char('/')) ||
        QFileInfo(r.name).completeBaseName().compare(base, Qt::CaseInsensitive) != 0 ||
        r.offset < 0 || (!r.bytes.isEmpty() && r.size < r.offset + r.bytes.size()))
      return Status::error(Status::Code::Damaged,
                           QStringLiteral("The journal of an interrupted post to %1 names %2.")
                               .arg(QFileInfo(path).fileName(), r.name));
    const QString file = dir.filePath(r.name);
    const Fd fd(file, O_RDWR);
    if (!fd.ok() || !writeAll(fd.get(), r.bytes.constData(), r.bytes.size(), r.offset))
      return ioError(QStringLiteral("%1 cannot be put back as it was").arg(r.name));
    struct stat info {};
    if (::fstat(fd.get(), &info) == 0 && info.st_size > r.size &&
        ::ftruncate(fd.get(), off_t(r.size)) != 0)
      return ioError(QStringLiteral("%1 cannot be put back as it was").arg(r.name));
    if (::fsync(fd.get()) != 0)
      return ioError(QStringLiteral("%1 cannot be made durable").arg(r.name));
  }
  return Status::ok();
}

// Empties the journal, which then says there is nothing to undo, and keeps
// no old contents of the table's blocks beside it. The file stays, as the
// lock file does: making it anew and removing it, each made durable with its
// folder, would cost a post several times what its blocks do.
Status clearJournal(const QString& path) {
  const Fd fd(journalPath(path), O_WRONLY);
  if (!fd.ok() && errno == ENOENT) return Status::ok();
  if (!fd.ok() || ::ftruncate(fd.get(), 0) != 0 || ::fdatasync(fd.get()) != 0)
    return ioError(QStringLiteral("The journal of the post cannot be cleared"));
  return Status::ok();
}

Status writeJournal(const QString& path, const QByteArray& bytes) {
  const QString name = journalPath(path);
  // A new journal file is made durable in its folder once; from then on it
  // is only written over and cleared.
  bool made = true;
  int raw =
      ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (raw < 0 && errno == EEXIST) {
    made = false;
    raw = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CLOEXEC);
  }
  const Fd fd(raw);
  if (!fd.ok()) return ioError(QStringLiteral("No journal can be made"));
  const qint64 half = bytes.size() / 2;
  bool written = writeAll(fd.get(), bytes.constData(), half, 0);
  if (written) {
    if (const StepAnswer a = ask(WriteStep::JournalHalfWritten); a != StepAnswer::GoOn)
      return stopped();
    written = writeAll(fd.get(), bytes.constData() + half, bytes.size() - half, half);
  }
  if (!written || ::fdatasync(fd.get()) != 0)
    return ioError(QStringLiteral("The journal cannot be written"));
  if (made && !syncFolder(path))
    return ioError(QStringLiteral("The table's folder cannot be made durable"));
  return Status::ok();
}

// Writes the new bytes, then makes each file durable once; the first range
// in two halves, so that a test can stop between them.
Status writeRanges(const QList<BlockWrite>& writes) {
  std::map<QString, std::unique_ptr<Fd>> files;
  for (int i = 0; i < writes.size(); ++i) {
    const BlockWrite& w = writes[i];
    std::unique_ptr<Fd>& fd = files[w.file];
    if (!fd) fd = std::make_unique<Fd>(w.file, O_RDWR);
    const QString name = QFileInfo(w.file).fileName();
    if (!fd->ok()) return ioError(QStringLiteral("%1 cannot be written").arg(name));
    const qint64 half = i == 0 ? w.bytes.size() / 2 : 0;
    if (!writeAll(fd->get(), w.bytes.constData(), half, w.offset))
      return ioError(QStringLiteral("%1 cannot be written").arg(name));
    if (i == 0) {
      if (const StepAnswer a = ask(WriteStep::FirstRangeHalfWritten); a != StepAnswer::GoOn)
        return stopped();
    }
    if (!writeAll(fd->get(), w.bytes.constData() + half, w.bytes.size() - half, w.offset + half))
      return ioError(QStringLiteral("%1 cannot be written").arg(name));
  }
  for (const auto& [file, fd] : files) {
    if (::fdatasync(fd->get()) != 0)
      return ioError(QStringLiteral("%1 cannot be made durable").arg(QFileInfo(file).fileName()));
  }
  return Status::ok();
}

// Reads every range back from its file.
Status readBack(const QList<BlockWrite>& writes) {
  std::map<QString, std::unique_ptr<Fd>> files;  // each opened once
  for (const BlockWrite& w : writes) {
    std::unique_ptr<Fd>& opened = files[w.file];
    if (!opened) opened = std::make_unique<Fd>(w.file, O_RDONLY);
    const Fd& fd = *opened;
    QByteArray back(w.bytes.size(), '\0');
    if (!fd.ok() || !readAll(fd.get(), back.data(), back.size(), w.offset) || back != w.bytes)
      return Status::error(Status::Code::IoError,
                           QStringLiteral("%1 does not read back as it was written.")
                               .arg(QFileInfo(w.file).fileName()));
  }
  return Status::ok();
}

}  // namespace

QString writeJournalPath(const QString& path) {
  const QFileInfo table(path);
  return table.absoluteDir().filePath(QStringLiteral(".%1.post-undo").arg(table.fileName()));
}

void setWriteStepHook(std::function<StepAnswer(WriteStep)> stepHook) {
  hook() = std::move(stepHook);
}

bool hasWriteJournal(const QString& path) {
  QFile journal(journalPath(path));
  return journal.open(QIODevice::ReadOnly) && journal.read(kMagicSize) == kMagic;
}

Status writeInPlace(const QString& path, const QList<BlockWrite>& writes,
                    const std::function<Status()>& check) {
  QList<OldRange> old;
  std::map<QString, std::unique_ptr<Fd>> files;  // each opened once
  for (const BlockWrite& w : writes) {
    // Opened for writing, so that a file that may not be written fails the
    // post before anything, the journal too, is written.
    std::unique_ptr<Fd>& opened = files[w.file];
    if (!opened) opened = std::make_unique<Fd>(w.file, O_RDWR);
    const Fd& fd = *opened;
    struct stat info {};
    OldRange r{QFileInfo(w.file).fileName(), 0, w.offset, QByteArray(w.bytes.size(), '\0')};
    if (!fd.ok() || ::fstat(fd.get(), &info) != 0)
      return ioError(QStringLiteral("%1 cannot be written").arg(r.name));
    // A range past the end grows the file; putting it back cuts it again.
    r.size = info.st_size;
    r.bytes.resize(qBound<qint64>(0, r.size - w.offset, w.bytes.size()));
    if (!readAll(fd.get(), r.bytes.data(), r.bytes.size(), w.offset))
      return ioError(QStringLiteral("%1 cannot be read").arg(r.name));
    old << r;
  }
  const QByteArray journal = journalBytes(old);
  if (journal.size() > kMostJournalBytes)
    return Status::error(Status::Code::Unsupported,
                         QStringLiteral("The change is too large for one journalled write of %1")
                             .arg(QFileInfo(path).fileName()));
  if (Status s = writeJournal(path, journal); !s) {
    // Nothing of the table was touched yet; a journal left behind would
    // only put back the bytes the files still hold.
    if (s.code() != Status::Code::Cancelled) (void)clearJournal(path);
    return s;
  }
  if (const StepAnswer a = ask(WriteStep::JournalMade); a == StepAnswer::Stop) return stopped();
  Status written = writeRanges(writes);
  if (written.code() == Status::Code::Cancelled) return written;
  if (written) {
    const StepAnswer a = ask(WriteStep::RangesWritten);
    if (a == StepAnswer::Stop) return stopped();
    if (a == StepAnswer::Fail) written = ioError(QStringLiteral("The disk failed"), EIO);
  }
  if (written) written = readBack(writes);
  if (written) written = check();
  if (!written) {
    if (Status s = restore(path, old); !s)
      return Status::error(s.code(), QStringLiteral("%1 %2 The journal beside the table keeps "
                                                    "the old contents for the next opening.")
                                         .arg(written.message(), s.message()));
    if (Status s = clearJournal(path); !s) return s;
    return written;
  }
  return clearJournal(path);
}

Result<bool> undoInterruptedWrite(const QString& path) {
  if (!hasWriteJournal(path)) return false;
  QFile journal(journalPath(path));
  if (!journal.open(QIODevice::ReadOnly))
    return ioError(QStringLiteral("The journal of an interrupted post cannot be read"));
  if (journal.size() > kMostJournalBytes)
    return Status::error(Status::Code::Damaged,
                         QStringLiteral("The journal of an interrupted post to %1 is too large; "
                                        "nothing was changed.")
                             .arg(QFileInfo(path).fileName()));
  const auto ranges = parseJournal(journal.readAll());
  journal.close();
  if (ranges) {
    if (Status s = restore(path, *ranges); !s) return s;
  }
  if (Status s = clearJournal(path); !s) return s;
  return true;
}

}  // namespace host::paradox
