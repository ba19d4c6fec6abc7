#include "host/windows/table_family.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <utility>

namespace host {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("TableFamily", text); }

// Whether a file with `suffix` beside a table with `tableSuffix` (and the
// same base name) is one of its family: a Paradox table's indexes, blobs
// and checks, a dBASE table's memos and code page.
bool isFamilySuffix(const QString& tableSuffix, const QString& suffix) {
  static const QRegularExpression kParadox(
      QStringLiteral("^(DB|PX|MB|VAL|TV|FAM|[XY][0-9A-F]{2}|[XY]G[0-9A-F])$"),
      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression kDbase(QStringLiteral("^(DBT|FPT|CPG)$"),
                                         QRegularExpression::CaseInsensitiveOption);
  const bool dbase = tableSuffix.compare(QLatin1String("dbf"), Qt::CaseInsensitive) == 0;
  return (dbase ? kDbase : kParadox).match(suffix).hasMatch();
}

struct Move {
  QString from;
  QString to;
};

// Undoes `done` in reverse order; answers whether every file went back.
bool undo(const QList<Move>& done) {
  bool whole = true;
  for (auto it = done.rbegin(); it != done.rend(); ++it) whole &= QFile::rename(it->to, it->from);
  return whole;
}

}  // namespace

QStringList tableFamily(const QString& tablePath) {
  const QFileInfo table(tablePath);
  QStringList family{table.absoluteFilePath()};
  const QDir dir = table.absoluteDir();
  for (const QFileInfo& file : dir.entryInfoList(QDir::Files | QDir::Hidden)) {
    if (file.absoluteFilePath() == family.first()) continue;
    if (file.completeBaseName().compare(table.completeBaseName(), Qt::CaseInsensitive) != 0)
      continue;
    if (isFamilySuffix(table.suffix(), file.suffix())) family << file.absoluteFilePath();
  }
  return family;
}

Result<QString> swapInTable(const QString& tablePath, const QString& newDir) {
  const QFileInfo table(tablePath);
  const QDir dir = table.absoluteDir();
  const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
  QString backupName = tr("%1 backup %2").arg(table.fileName(), stamp);
  for (int n = 2; dir.exists(backupName); ++n) {
    backupName = tr("%1 backup %2 (%3)").arg(table.fileName(), stamp).arg(n);
  }
  if (!dir.mkdir(backupName)) {
    return Status::error(
        Status::Code::IoError,
        tr("The backup folder \"%1\" cannot be made in %2.").arg(backupName, dir.absolutePath()));
  }
  const QString backup = dir.absoluteFilePath(backupName);

  QList<Move> done;
  for (const QString& old : tableFamily(tablePath)) {
    Move move{old, backup + QLatin1Char('/') + QFileInfo(old).fileName()};
    if (!QFile::rename(move.from, move.to)) {
      if (undo(done)) dir.rmdir(backupName);
      return Status::error(
          Status::Code::IoError,
          tr("\"%1\" cannot be moved into the backup folder; nothing was changed.").arg(old));
    }
    done << move;
  }
  const QList<Move> oldMoves = done;
  QList<Move> placed;
  for (const QFileInfo& fresh : QDir(newDir).entryInfoList(QDir::Files | QDir::Hidden)) {
    QString name = fresh.fileName();
    // The new table keeps the name the user knows, in its case.
    if (fresh.completeBaseName().compare(table.completeBaseName(), Qt::CaseInsensitive) == 0) {
      name = table.completeBaseName() + name.mid(fresh.completeBaseName().size());
    }
    if (fresh.suffix().compare(table.suffix(), Qt::CaseInsensitive) == 0 &&
        fresh.completeBaseName().compare(table.completeBaseName(), Qt::CaseInsensitive) == 0) {
      name = table.fileName();
    }
    Move move{fresh.absoluteFilePath(), dir.absoluteFilePath(name)};
    if (!QFile::rename(move.from, move.to)) {
      if (undo(placed) && undo(oldMoves)) dir.rmdir(backupName);
      return Status::error(
          Status::Code::IoError,
          tr("The new table cannot be put in place of \"%1\"; nothing was changed.")
              .arg(tablePath));
    }
    placed << move;
  }
  return backup;
}

}  // namespace host
