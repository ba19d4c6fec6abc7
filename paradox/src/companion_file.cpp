#include "paradox/companion_file.h"

#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace host::paradox {

namespace {

// Every mix of upper and lower case of `text`'s letters (at most 16 for the
// short extensions asked for).
QStringList caseMixes(const QString& text) {
  QStringList mixes{QString()};
  for (const QChar c : text) {
    const QChar lower = c.toLower(), upper = c.toUpper();
    QStringList next;
    for (const QString& start : mixes) {
      next << start + upper;
      if (lower != upper) next << start + lower;
    }
    mixes = next;
  }
  return mixes;
}

bool isRegularFile(const QString& path) {
  struct stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

QString companionFile(const QString& tablePath, const QString& extension) {
  const QFileInfo table(tablePath);
  const QString base = table.completeBaseName();
  const QString folder = table.path() + QLatin1Char('/');
  QStringList bases{base, base.toUpper(), base.toLower()};
  bases.removeDuplicates();
  const QStringList extensions = caseMixes(extension);
  for (const QString& name : bases) {
    for (const QString& ending : extensions) {
      const QString candidate = folder + name + QLatin1Char('.') + ending;
      if (isRegularFile(candidate)) return candidate;
    }
  }
  return QString();
}

}  // namespace host::paradox
