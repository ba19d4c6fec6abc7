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

// Files per batch, and batches in hand at once: enough to keep every thread
// busy, few enough that a huge directory costs no memory.
constexpr size_t kBatchFiles = 512;
constexpr size_t kWaitingBatches = 8;
// Threads that stat: two keep up with a caller that stores every file.
constexpr int kStatThreads = 2;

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

// A batch of names in directory order: read, then stat'ed by one of the
// stat threads, then handed over with only the files to list.
struct Batch {
  enum class Stage { Named, Statting, Statted };
  Stage stage = Stage::Named;
  std::vector<FoundFile> files;
};

}  // namespace

// One thread reads the names; the stats, most of a listing's time, are
// shared by the stat threads, while batches still leave in directory order.
struct DirectoryReader::Shared {
  std::unique_ptr<DIR, int (*)(DIR*)> dir{nullptr, closedir};
  QString namePattern;
  bool everyName = false;
  bool haveSkip = false;
  struct stat skip {};

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::unique_ptr<Batch>> batches;  // in directory order
  QStringList unreadable;
  bool allNamed = false;  // the name thread is through
  bool stopping = false;  // by the caller
  std::vector<std::thread> threads;

  // The name thread: reads the directory and batches the names to stat.
  void readNames() {
    auto batch = std::make_unique<Batch>();
    batch->files.reserve(kBatchFiles);
    while (const dirent* entry = readdir(dir.get())) {
      FoundFile file;
      if (!named(entry, file)) continue;
      batch->files.push_back(std::move(file));
      if (batch->files.size() < kBatchFiles) continue;
      if (!handOver(std::move(batch))) return finishNaming();
      batch = std::make_unique<Batch>();
      batch->files.reserve(kBatchFiles);
    }
    if (!batch->files.empty()) (void)handOver(std::move(batch));  // a stop drops it, as it should
    finishNaming();
  }

  // Whether `entry` has a name to list, and if so, which.
  bool named(const dirent* entry, FoundFile& file) {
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
    file.nameBytes = bytes.toByteArray();
    return true;
  }

  bool handOver(std::unique_ptr<Batch> batch) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return stopping || batches.size() < kWaitingBatches; });
    if (stopping) return false;
    batches.push_back(std::move(batch));
    changed.notify_all();
    return true;
  }

  void finishNaming() {
    std::lock_guard lock(mutex);
    allNamed = true;
    changed.notify_all();
  }

  // A stat thread: stats the files of the next batch no other thread has taken.
  void statBatches() {
    std::unique_lock lock(mutex);
    for (;;) {
      Batch* batch = nullptr;
      changed.wait(lock, [&] {
        batch = firstNamed();
        return stopping || batch || allNamed;
      });
      if (stopping || !batch) return;
      batch->stage = Batch::Stage::Statting;
      lock.unlock();
      std::erase_if(batch->files, [&](FoundFile& file) { return !statted(file); });
      lock.lock();
      batch->stage = Batch::Stage::Statted;
      changed.notify_all();
    }
  }

  Batch* firstNamed() const {
    for (const auto& batch : batches) {
      if (batch->stage == Batch::Stage::Named) return batch.get();
    }
    return nullptr;
  }

  // Whether `file` is a regular file to list, with its size and last change.
  bool statted(FoundFile& file) const {
    struct stat info {};
    if (fstatat(dirfd(dir.get()), file.nameBytes.constData(), &info, 0) != 0) {
      return false;  // gone meanwhile
    }
    if (!S_ISREG(info.st_mode)) return false;
    if (haveSkip && info.st_dev == skip.st_dev && info.st_ino == skip.st_ino) return false;
    file.size = qint64(info.st_size);
    file.modified = info.st_mtim;
    return true;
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
  Shared* s = shared.get();
  // Owned from here, so every thread started is stopped and joined on any path.
  std::unique_ptr<DirectoryReader> reader(new DirectoryReader(std::move(shared)));
  try {
    s->threads.emplace_back([s] { s->readNames(); });
    for (int i = 0; i < kStatThreads; ++i) s->threads.emplace_back([s] { s->statBatches(); });
  } catch (const std::system_error& error) {
    return Status::error(Status::Code::IoError,
                         QStringLiteral("The directory %1 cannot be read: %2")
                             .arg(shownName, QString::fromLocal8Bit(error.what())));
  }
  return reader;
}

DirectoryReader::DirectoryReader(std::unique_ptr<Shared> shared) : m(std::move(shared)) {}

DirectoryReader::~DirectoryReader() {
  {
    std::lock_guard lock(m->mutex);
    m->stopping = true;
    m->changed.notify_all();
  }
  for (std::thread& thread : m->threads) thread.join();
}

std::vector<FoundFile> DirectoryReader::next() {
  std::unique_lock lock(m->mutex);
  for (;;) {
    m->changed.wait(lock, [&] {
      return (!m->batches.empty() && m->batches.front()->stage == Batch::Stage::Statted) ||
             (m->batches.empty() && m->allNamed);
    });
    if (m->batches.empty()) return {};
    std::unique_ptr<Batch> batch = std::move(m->batches.front());
    m->batches.pop_front();
    m->changed.notify_all();
    // A batch whose files were all something else than regular files.
    if (!batch->files.empty()) return std::move(batch->files);
  }
}

QStringList DirectoryReader::unreadable() const {
  std::lock_guard lock(m->mutex);
  return m->unreadable;
}

}  // namespace host
