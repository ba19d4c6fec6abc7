#include "paradox/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

namespace host::paradox {

bool ByteSource::readInto(qint64 offset, qint64 length, QByteArray& out) {
  if (offset < 0 || length < 0 || offset > size() || length > size() - offset) return false;
  out.resize(length);
  return read(offset, out.data(), length);
}

namespace {

class FileSource : public ByteSource {
 public:
  FileSource(int fd, qint64 size) : m_fd(fd), m_size(size) {}
  ~FileSource() override { ::close(m_fd); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  qint64 size() const override { return m_size; }
  bool readsInParallel() const override { return true; }  // pread keeps no position
  bool read(qint64 offset, char* buffer, qint64 length) override {
    if (offset < 0 || length < 0 || offset > m_size || length > m_size - offset) return false;
    while (length > 0) {
      const ssize_t got = ::pread(m_fd, buffer, size_t(length), off_t(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      buffer += got;
      offset += got;
      length -= got;
    }
    return true;
  }

 private:
  int m_fd;
  qint64 m_size;
};

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(QByteArray bytes) : m_bytes(std::move(bytes)) {}
  qint64 size() const override { return m_bytes.size(); }
  bool readsInParallel() const override { return true; }
  bool read(qint64 offset, char* buffer, qint64 length) override {
    if (offset < 0 || length < 0 || offset > size() || length > size() - offset) return false;
    std::memcpy(buffer, m_bytes.constData() + offset, size_t(length));
    return true;
  }

 private:
  QByteArray m_bytes;
};

}  // namespace

Result<std::unique_ptr<ByteSource>> openFileSource(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR)
      return Status::error(Status::Code::NotFound,
                           QStringLiteral("The file %1 does not exist.").arg(path));
    return Status::error(Status::Code::IoError,
                         QStringLiteral("%1 cannot be read: %2.")
                             .arg(name, QString::fromLocal8Bit(std::strerror(errno))));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Status::error(Status::Code::IoError,
                         QStringLiteral("%1 is not a readable file.").arg(name));
  }
  return std::unique_ptr<ByteSource>(std::make_unique<FileSource>(fd, qint64(st.st_size)));
}

std::unique_ptr<ByteSource> memorySource(QByteArray bytes) {
  return std::make_unique<MemorySource>(std::move(bytes));
}

}  // namespace host::paradox
