#include "host/export/output_guard.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <optional>
#include <utility>

#include "paradox/paradox_format.h"

namespace host {

namespace {

using FileId = std::pair<dev_t, ino_t>;

std::optional<FileId> idOf(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
  return FileId{info.st_dev, info.st_ino};
}

// Whether the file at `path` may be another name of a file elsewhere: a
// symbolic link, or a file with more than one hard link.
bool mayBeALink(const QString& path) {
  struct stat info {};
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return false;
  return S_ISLNK(info.st_mode) || info.st_nlink > 1;
}

bool isCompanionSuffix(const QString& suffix) {
  static const QRegularExpression kCompanion(
      QStringLiteral("^(DB|PX|MB|VAL|TV|FAM|[XY][0-9A-F]{2}|[XY]G[0-9A-F])$"),
      QRegularExpression::CaseInsensitiveOption);
  return kCompanion.match(suffix).hasMatch();
}

// An input's table: its folder and its base name, with which a companion
// name is compared without regard to case.
struct InputTable {
  QString path;
  std::optional<FileId> folder;
  QString base;
};

InputTable tableOf(const QString& input) {
  const QFileInfo info(input);
  return {info.absoluteFilePath(), idOf(info.absolutePath()), info.completeBaseName()};
}

// What `path` begins with, as far as it tells a table or a database apart.
QByteArray headOf(const QString& path, qint64 size) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.read(size);
}

bool isOurExport(const QByteArray& head) {
  constexpr int kIdOffset = 68;  // the header's application id, big-endian
  if (head.size() < kIdOffset + 4) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(head.constData() + kIdOffset);
  const quint32 id = quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
  return id == quint32(kExportApplicationId);
}

// Why an existing file may not be replaced unless told to; empty when it may.
QString worthKeeping(const QFileInfo& file) {
  constexpr qint64 kHeadBytes = 4096;
  const QByteArray head = headOf(file.absoluteFilePath(), kHeadBytes);
  if (head.startsWith("SQLite format 3"))
    return isOurExport(head) ? QString() : QStringLiteral("an SQLite database no export made");
  if (auto table = paradox::openFileSource(file.absoluteFilePath());
      table && paradox::readHeader(**table, file.fileName()))
    return QStringLiteral("a Paradox table");
  if (isCompanionSuffix(file.suffix())) return QStringLiteral("named as a file of a Paradox table");
  return {};
}

}  // namespace

Status checkOutput(const QString& destination, const OutputRules& rules) {
  if (destination == QLatin1String("-")) return Status::ok();
  const QFileInfo out(destination);
  const std::optional<FileId> outId = idOf(destination);
  const std::optional<FileId> outFolder = idOf(out.absolutePath());
  const bool linked = outId && mayBeALink(destination);
  for (const QString& input : rules.inputs) {
    const InputTable table = tableOf(input);
    auto refuse = [&] {
      return Status::error(Status::Code::Invalid,
                           QStringLiteral("%1 would write over %2 or a file of its table, "
                                          "which are read here and never written; name "
                                          "another output.")
                               .arg(destination, table.path));
    };
    if (outId && outId == idOf(table.path)) return refuse();
    const bool besideIt = outFolder && outFolder == table.folder;
    if (besideIt && out.completeBaseName().compare(table.base, Qt::CaseInsensitive) == 0 &&
        (isCompanionSuffix(out.suffix()) || out.fileName().compare(QFileInfo(input).fileName(),
                                                                   Qt::CaseInsensitive) == 0))
      return refuse();
    // A link elsewhere to a file of the table: its companions are found by
    // their names, the link by its inode. Any other file is only itself, and
    // the folder is not listed for it.
    if (!outId || !linked) continue;
    const QDir folder(QFileInfo(input).absolutePath());
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
      const QFileInfo file(folder.filePath(name));
      if (file.completeBaseName().compare(table.base, Qt::CaseInsensitive) == 0 &&
          isCompanionSuffix(file.suffix()) && idOf(file.absoluteFilePath()) == outId)
        return refuse();
    }
  }
  // The output is renamed into place: a device, a pipe or a socket of that
  // name (/dev/null) would be replaced by it, not written into.
  if (struct stat info {}; ::stat(QFile::encodeName(destination).constData(), &info) == 0 &&
                           !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
    return Status::error(Status::Code::Invalid,
                         QStringLiteral("%1 is a device, a pipe or a socket, which an output "
                                        "would take the place of; name a file.")
                             .arg(destination));
  if (outId && !rules.replace && out.isFile()) {
    if (const QString why = worthKeeping(out); !why.isEmpty())
      return Status::error(Status::Code::Invalid,
                           QStringLiteral("%1 exists and is %2: it is not replaced unless "
                                          "asked (--force).")
                               .arg(destination, why));
  }
  return Status::ok();
}

}  // namespace host
