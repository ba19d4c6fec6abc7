#include "host/windows/protected_tables.h"

#include <QDir>
#include <QFileInfo>

namespace host {

namespace {

QStringList& protectedNames() {
  static QStringList names;
  return names;
}

}  // namespace

void setProtectedTables(const QStringList& fileNames) { protectedNames() = fileNames; }

bool isProtectedTable(const QString& path) {
  const QFileInfo file(path);
  if (file.absoluteDir() != QDir(QDir::currentPath())) return false;
  return protectedNames().contains(file.fileName(), Qt::CaseInsensitive);
}

}  // namespace host
