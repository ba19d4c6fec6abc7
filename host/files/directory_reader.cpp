#include "host/files/directory_reader.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QFile>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "host/files/file_list.h"

namespace host {

namespace {

// Files per batch, and batches that may wait for the caller: enough to keep
// both threads busy, few enough that a huge directory costs no memory.
constexpr size_t kBatchFiles = 512;
constexpr size_t kWaitingBatches = 4;

// A file name's bytes as text: ASCII as it is, every other byte as \xHH.
QString escapedName(const char* bytes) {
  QString text;
  for (const char* p = bytes; *p; ++p) {
    const auto byte = static_cast<unsigned char>(*p);
    if (byte >= 0x20 && byte < 0x7f) {
      text += QLatin1Char(char(byte));
    } else {
      text += QStringLiteral("\\x") + QString::number(byte, 16).toUpper().rightJustified(2, '0');
    }
  }
  return text;
}

// ASCII bytes are the same text in every encoding a file system uses here,
// so they need no decoding to know that they read back as themselves.
bool isAscii(QByteArrayView bytes) {
  for (const char byte : bytes) {
    if (static_cast<unsigned char>(byte) >= 0x80) return false;
  }
  return true;
}

}  // namespace

struct DirectoryReader::Shared {
  std::unique_ptr<DIR, int (*)(DIR*)> dir{nullptr, closedir};
  QString namePattern;
  bool everyName = false;
  bool haveSkip = false;
  struct stat skip {};

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::vector<FoundFile>> ready;
  QStringList unreadable;
  bool finished = false;  // by the reading thread
  bool stopping = false;  // by the caller
  std::thread thread;

  // Runs on the reading thread.
  void read() {
    std::vector<FoundFile> batch;
    batch.reserve(kBatchFiles);
    while (const dirent* entry = readdir(dir.get())) {
      FoundFile file;
      if (!found(entry, file)) continue;
      batch.push_back(std::move(file));
      if (batch.size() < kBatchFiles) continue;
      if (!handOver(std::move(batch))) return finish();
      batch = {};
      batch.reserve(kBatchFiles);
    }
    if (!batch.empty()) (void)handOver(std::move(batch));  // a stop drops it, as it should
    finish();
  }

  // Whether `entry` is a file to hand over, and if so, what it is.
  bool found(const dirent* entry, FoundFile& file) {
    const QByteArrayView bytes(entry->d_name);
    if (bytes == ".." || bytes == ".") return false;
    if (!isAscii(bytes)) {
      file.name = QFile::decodeName(entry->d_name);
      if (QFile::encodeName(file.name) != bytes) {
        const QString escaped = escapedName(entry->d_name);
        std::lock_guard lock(mutex);
        unreadable << escaped;
        return false;
      }
    }
    if (!everyName) {
      if (file.name.isNull()) file.name = QString::fromLatin1(bytes);
      if (!matchesFilePattern(namePattern, file.name)) return false;
    }
    struct stat info {};
    if (fstatat(dirfd(dir.get()), entry->d_name, &info, 0) != 0) return false;  // gone meanwhile
    if (!S_ISREG(info.st_mode)) return false;
    if (haveSkip && info.st_dev == skip.st_dev && info.st_ino == skip.st_ino) return false;
    file.nameBytes = bytes.toByteArray();
    file.size = qint64(info.st_size);
    file.modified = info.st_mtim;
    return true;
  }

  bool handOver(std::vector<FoundFile> batch) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return stopping || ready.size() < kWaitingBatches; });
    if (stopping) return false;
    ready.push_back(std::move(batch));
    changed.notify_all();
    return true;
  }

  void finish() {
    std::lock_guard lock(mutex);
    finished = true;
    changed.notify_all();
  }
};

Result<std::unique_ptr<DirectoryReader>> DirectoryReader::start(const QString& path,
                                                                const QString& shownName,
                                                                const QString& namePattern,
                                                                const QString& skip) {
  auto shared = std::make_unique<Shared>();
  shared->dir.reset(opendir(QFile::encodeName(path).constData()));
  if (!shared->dir) {
    return Status::error(Status::Code::IoError,
                         QStringLiteral("The directory %1 cannot be read: %2")
                             .arg(shownName, qt_error_string(errno)));
  }
  shared->namePattern = namePattern;
  shared->everyName = matchesEveryName(namePattern);
  shared->haveSkip = stat(QFile::encodeName(skip).constData(), &shared->skip) == 0;
  try {
    shared->thread = std::thread([s = shared.get()] { s->read(); });
  } catch (const std::system_error& error) {
    return Status::error(Status::Code::IoError,
                         QStringLiteral("The directory %1 cannot be read: %2")
                             .arg(shownName, QString::fromLocal8Bit(error.what())));
  }
  return std::unique_ptr<DirectoryReader>(new DirectoryReader(std::move(shared)));
}

DirectoryReader::DirectoryReader(std::unique_ptr<Shared> shared) : m(std::move(shared)) {}

DirectoryReader::~DirectoryReader() {
  {
    std::lock_guard lock(m->mutex);
    m->stopping = true;
    m->changed.notify_all();
  }
  m->thread.join();
}

std::vector<FoundFile> DirectoryReader::next() {
  std::unique_lock lock(m->mutex);
  m->changed.wait(lock, [&] { return !m->ready.empty() || m->finished; });
  if (m->ready.empty()) return {};
  std::vector<FoundFile> batch = std::move(m->ready.front());
  m->ready.pop_front();
  m->changed.notify_all();
  return batch;
}

QStringList DirectoryReader::unreadable() const {
  std::lock_guard lock(m->mutex);
  return m->unreadable;
}

}  // namespace host
