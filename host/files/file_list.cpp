#include "host/files/file_list.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <ctime>
#include <memory>

#include "data/project_tables.h"
#include "host/tables/shared_connection.h"
#include "host/tables/table_files.h"

namespace host {

namespace {

// DOS wildcards over UTF-16 units, case-insensitive; iterative with one
// backtrack point, so no pattern costs more than |pattern| x |name|.
bool wildcardMatch(const QString& pattern, const QString& name) {
  qsizetype p = 0, n = 0, starP = -1, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == QLatin1Char('?') ||
                                      pattern[p].toCaseFolded() == name[n].toCaseFolded())) {
      ++p;
      ++n;
    } else if (starP >= 0) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == QLatin1Char('*')) ++p;
  return p == pattern.size();
}

// A modification time in the stored forms of Date and Time fields
// (field_storage.h), in local time, without a QDateTime or a format string
// per file: the digits are written straight into the text.
struct StoredModified {
  QString date, time;
};

// Writes `value` (0 <= value < 10^digits) as exactly `digits` digits.
void putDigits(char* out, int value, int digits) {
  for (int i = digits - 1; i >= 0; --i, value /= 10) out[i] = char('0' + value % 10);
}

StoredModified storedModified(const timespec& when) {
  tm local{};
  localtime_r(&when.tv_sec, &local);
  const int year = local.tm_year + 1900;
  const int milliseconds = int(when.tv_nsec / 1000000);
  char time[12] = {0, 0, ':', 0, 0, ':', 0, 0, '.', 0, 0, 0};
  putDigits(time, local.tm_hour, 2);
  putDigits(time + 3, local.tm_min, 2);
  putDigits(time + 6, local.tm_sec, 2);
  putDigits(time + 9, milliseconds, 3);
  if (year < 0 || year > 9999) {
    // Beyond four digits, as printf writes it.
    return {QString::asprintf("%04d-%02d-%02d", year, local.tm_mon + 1, local.tm_mday),
            QString::fromLatin1(time, sizeof time)};
  }
  char date[10] = {0, 0, 0, 0, '-', 0, 0, '-', 0, 0};
  putDigits(date, year, 4);
  putDigits(date + 5, local.tm_mon + 1, 2);
  putDigits(date + 8, local.tm_mday, 2);
  return {QString::fromLatin1(date, sizeof date), QString::fromLatin1(time, sizeof time)};
}

}  // namespace

bool matchesFilePattern(const QString& pattern, const QString& name) {
  if (name.isEmpty()) return false;
  // "x.*" also matches "x" with no dot at all, as DOS has it: "*.*" is every name.
  if (pattern.endsWith(QLatin1String(".*")) && !name.contains(QLatin1Char('.')) &&
      wildcardMatch(pattern.left(pattern.size() - 2), name)) {
    return true;
  }
  return wildcardMatch(pattern, name);
}

Status enumFileList(const QString& pattern, const QString& tableName) {
  const qsizetype slash = pattern.lastIndexOf(QLatin1Char('/'));
  const QString directory = slash < 0 ? QStringLiteral(".") : pattern.left(slash + 1);
  const QString namePattern = slash < 0 ? pattern : pattern.mid(slash + 1);
  const QFileInfo dirInfo(QDir::current(), directory);
  if (!dirInfo.isDir()) {
    return Status::error(Status::Code::NotFound,
                         QStringLiteral("The directory %1 does not exist").arg(directory));
  }
  if (!dirInfo.isReadable()) {
    return Status::error(Status::Code::IoError,
                         QStringLiteral("The directory %1 cannot be read").arg(directory));
  }

  const QString target = tablePathFor(tableName);
  host::TableDef def = data::files();
  def.name = QFileInfo(target).fileName();
  auto file = NewTableFile::start(target, def);
  if (!file) return file.status();

  const QByteArray dirPath = QFile::encodeName(dirInfo.absoluteFilePath());
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(dirPath.constData()), closedir);
  if (!dir) {
    return Status::error(Status::Code::IoError,
                         QStringLiteral("The directory %1 cannot be read: %2")
                             .arg(directory, qt_error_string(errno)));
  }
  // The new table may be written into the very directory being listed.
  struct stat ownFile {};
  const bool haveOwn = stat(QFile::encodeName((*file)->temporaryPath()).constData(), &ownFile) == 0;

  // Straight from the directory into the new table: no list held in memory,
  // names tested before anything else, and one stat per matching name.
  while (const dirent* entry = readdir(dir.get())) {
    const QString name = QFile::decodeName(entry->d_name);
    if (name == QLatin1String(".") || name == QLatin1String("..")) continue;
    if (!matchesFilePattern(namePattern, name)) continue;
    struct stat info {};
    if (fstatat(dirfd(dir.get()), entry->d_name, &info, 0) != 0) continue;  // gone meanwhile
    if (!S_ISREG(info.st_mode)) continue;
    if (haveOwn && info.st_dev == ownFile.st_dev && info.st_ino == ownFile.st_ino) continue;
    const StoredModified modified = storedModified(info.st_mtim);
    const Status added =
        (*file)->appendStored({name, qint64(info.st_size), modified.date, modified.time});
    if (!added) return added;
  }
  return SharedConnection::instance().replaceFile(
      target, [&] { return (*file)->finish(NewTableFile::Replace::Always); });
}

}  // namespace host
