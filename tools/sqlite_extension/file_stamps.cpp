#include "tools/sqlite_extension/file_stamps.h"

#include <sys/stat.h>

#include <QFile>

#include "paradox/block_journal.h"
#include "paradox/companion_file.h"
#include "paradox/paradox_post.h"
#include "paradox/paradox_table.h"

namespace vardeck_sql {

namespace {

// Longer than any file system's clock tick and than the skew between a
// file server's clock and ours.
constexpr long long kSettledNanoseconds = 2'000'000'000LL;

long long nanoseconds(const timespec& t) { return t.tv_sec * 1'000'000'000LL + t.tv_nsec; }

}  // namespace

QStringList FileStamps::filesOf(const QString& tablePath) {
  QStringList files{tablePath, host::paradox::writeJournalPath(tablePath),
                    host::paradox::postJournalPath(tablePath)};
  for (const QString& companion : {host::paradox::companionFile(tablePath, QStringLiteral("PX")),
                                   host::paradox::blobFilePath(tablePath)}) {
    if (!companion.isEmpty()) files << companion;
  }
  return files;
}

FileStamps FileStamps::of(const QStringList& files) {
  FileStamps stamps;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const long long settledBefore = nanoseconds(now) - kSettledNanoseconds;
  for (const QString& file : files) {
    Stamp stamp;
    struct stat info {};
    if (::stat(QFile::encodeName(file).constData(), &info) == 0) {
      stamp = {true,
               info.st_dev,
               info.st_ino,
               info.st_size,
               nanoseconds(info.st_mtim),
               nanoseconds(info.st_ctim)};
      if (stamp.modified >= settledBefore) stamps.m_settled = false;
    }
    stamps.m_stamps << stamp;
  }
  return stamps;
}

}  // namespace vardeck_sql
