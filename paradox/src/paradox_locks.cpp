#include "paradox/paradox_locks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace host {

namespace {

constexpr qint64 kMostRead = 64 * 1024;

// Runs of three or more letters, digits and spaces: user and machine names.
QStringList namesIn(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QString text = QString::fromLatin1(file.read(kMostRead));
  static const QRegularExpression kName(QStringLiteral("[A-Za-z0-9_][A-Za-z0-9_ .-]{2,}"));
  QStringList names;
  for (auto it = kName.globalMatch(text); it.hasNext();) {
    const QString name = it.next().captured().trimmed();
    if (!names.contains(name)) names << name;
  }
  return names;
}

}  // namespace

bool ParadoxLocks::staleAfter(int hours) const {
  return present() && newest.secsTo(QDateTime::currentDateTime()) > qint64(hours) * 3600;
}

ParadoxLocks paradoxLocks(const QString& tablePath) {
  const QFileInfo table(tablePath);
  const QString own = table.completeBaseName() + QStringLiteral(".LCK");
  ParadoxLocks locks;
  for (const QFileInfo& file : table.absoluteDir().entryInfoList(QDir::Files | QDir::Hidden)) {
    const QString name = file.fileName();
    const bool shared = name.compare(QLatin1String("PARADOX.LCK"), Qt::CaseInsensitive) == 0 ||
                        name.compare(QLatin1String("PDOXUSRS.LCK"), Qt::CaseInsensitive) == 0 ||
                        name.compare(QLatin1String("PDOXUSRS.NET"), Qt::CaseInsensitive) == 0;
    if (!shared && name.compare(own, Qt::CaseInsensitive) != 0) continue;
    locks.files << file.absoluteFilePath();
    for (const QString& holder : namesIn(file.absoluteFilePath())) {
      if (!locks.holders.contains(holder)) locks.holders << holder;
    }
    if (!locks.newest.isValid() || file.lastModified() > locks.newest)
      locks.newest = file.lastModified();
  }
  return locks;
}

}  // namespace host
