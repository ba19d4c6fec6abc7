#include "host/tables/check_stamp.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

namespace host {

namespace {

// SQLite's file change counter lies in its header at this offset.
constexpr sqlite3_int64 kChangeCounterOffset = 24;
constexpr qint64 kStampBytes = 128;

// Named so that no listing of tables (*.DB) takes it for one.
QString stampPath(const QString& path) {
  const QFileInfo table(path);
  return table.absoluteDir().filePath(QStringLiteral(".vardeck-") + table.fileName() +
                                      QStringLiteral(".checked"));
}

QByteArray textOf(const CheckStamp& s) {
  return QByteArray::number(s.size) + ' ' + QByteArray::number(s.modifiedNs) + ' ' +
         QByteArray::number(s.inode) + ' ' + QByteArray::number(s.changeCounter) + '\n';
}

}  // namespace

std::optional<CheckStamp> stampOf(const QString& path, sqlite3* db, const QString& schema) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
  sqlite3_file* file = nullptr;
  const QByteArray name = schema.toUtf8();
  if (sqlite3_file_control(db, name.constData(), SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
      !file || !file->pMethods)
    return std::nullopt;
  unsigned char counter[4];
  if (file->pMethods->xRead(file, counter, sizeof counter, kChangeCounterOffset) != SQLITE_OK)
    return std::nullopt;
  CheckStamp stamp;
  stamp.size = info.st_size;
  stamp.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  stamp.inode = info.st_ino;
  stamp.changeCounter = qFromBigEndian<quint32>(counter);
  return stamp;
}

bool checkedAsItIs(const QString& path, const CheckStamp& now) {
  QFile kept(stampPath(path));
  return kept.open(QIODevice::ReadOnly) && kept.read(kStampBytes) == textOf(now);
}

void keepCheckStamp(const QString& path, const CheckStamp& stamp) {
  QSaveFile file(stampPath(path));
  // Not kept, the table is checked again next time: nothing more to do.
  if (file.open(QIODevice::WriteOnly) && file.write(textOf(stamp)) > 0) (void)file.commit();
}

}  // namespace host
