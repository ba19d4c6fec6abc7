#include "paradox/paradox_post.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <memory>
#include <optional>

#include "paradox/block_journal.h"
#include "paradox/paradox_table.h"
#include "paradox/paradox_verify.h"
#include "paradox/post_lock.h"
#include "paradox/post_together.h"
#include "paradox/src/block_post.h"
#include "paradox/src/keyed_find.h"
#include "paradox/src/sync_path.h"

namespace host::paradox {

QString postJournalPath(const QString& path) {
  const QFileInfo table(path);
  return table.absoluteDir().filePath(QStringLiteral(".%1.post-journal").arg(table.fileName()));
}

namespace {

constexpr char kJournalStart[] = "vardeck post journal 1";

QString journalPath(const QString& path) { return postJournalPath(path); }

// Where a rewrite is made before it goes into place. Posts to one table take
// turns on its lock, so one name serves, and finding what a crash left takes
// one look rather than a listing of the whole folder.
QString scratchPath(const QString& path) {
  const QFileInfo table(path);
  return table.absoluteDir().filePath(QStringLiteral(".%1.post-new").arg(table.fileName()));
}

// The rewrite's folder, removed again unless the post reaches its journal.
class ScratchFolder {
 public:
  explicit ScratchFolder(QString path) : m_path(std::move(path)), m_made(QDir().mkdir(m_path)) {}
  ~ScratchFolder() {
    if (m_made && !m_kept) QDir(m_path).removeRecursively();
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  bool made() const { return m_made; }
  const QString& path() const { return m_path; }
  void keep() { m_kept = true; }

 private:
  QString m_path;
  bool m_made;
  bool m_kept = false;
};

Status ioError(const QString& what) {
  return Status::error(Status::Code::IoError, QStringLiteral("%1: %2.").arg(
                                                  what, QString::fromLocal8Bit(strerror(errno))));
}

// The journal: its first line, the scratch folder's name, then a line for
// each file: its name in the folder, a tab, the name it takes beside the
// table. Written whole or not at all.
Status writeJournal(const QString& path, const QString& scratch, const QStringList& files) {
  QSaveFile journal(journalPath(path));
  if (!journal.open(QIODevice::WriteOnly)) return ioError(QStringLiteral("No journal can be made"));
  QByteArray text = QByteArray(kJournalStart) + '\n' + QFile::encodeName(scratch) + '\n';
  for (const QString& file : files) text += QFile::encodeName(file) + '\n';
  if (journal.write(text) != text.size() || !journal.flush() || ::fsync(journal.handle()) != 0 ||
      !journal.commit())
    return ioError(QStringLiteral("The journal cannot be written"));
  if (!syncPath(QFileInfo(path).absolutePath(), true))
    return ioError(QStringLiteral("The table's folder cannot be made durable"));
  return Status::ok();
}

// Puts the files the journal names in place and clears the journal; each
// rename replaces one old file whole, so running it again after a crash
// finishes what is left.
Status rollForward(const QString& path, const QStringList& lines) {
  const QDir dir = QFileInfo(path).absoluteDir();
  const QString scratch = dir.filePath(lines.value(1));
  for (int i = 2; i < lines.size(); ++i) {
    const QStringList names = lines[i].split(QLatin1Char('\t'));
    const QString from = QDir(scratch).filePath(names.value(0));
    if (!QFileInfo::exists(from)) continue;  // put in place before the crash
    if (::rename(QFile::encodeName(from).constData(),
                 QFile::encodeName(dir.filePath(names.value(1, names.value(0)))).constData()) != 0)
      return ioError(QStringLiteral("%1 cannot be put in place").arg(names.value(0)));
  }
  if (!syncPath(dir.absolutePath(), true))
    return ioError(QStringLiteral("The table's folder cannot be made durable"));
  QFile::remove(journalPath(path));
  QDir(scratch).removeRecursively();
  return Status::ok();
}

QString valuesText(const QVariantList& values) {
  QStringList texts;
  for (const QVariant& value : values) texts << (value.isValid() ? value.toString() : QString());
  return texts.join(QStringLiteral(", "));
}

// A rewritten table goes into place only when it reads back sound and with
// the rows the post leaves: a fault of the writer never replaces the user's
// table.
Status checkRewritten(const QString& scratch, const QStringList& files,
                      const ForeignOpenOptions& options, qint64 rows) {
  for (const QString& file : files) {
    if (!file.endsWith(QLatin1String(".db"), Qt::CaseInsensitive)) continue;
    const VerifyReport report =
        verifyTable(QDir(scratch).filePath(file), {options.password, options.codePage});
    if (report.sound() && report.records == rows) return Status::ok();
    return Status::error(Status::Code::Damaged,
                         QStringLiteral("The post was not made: the rewritten table did not read "
                                        "back whole (%1)")
                             .arg(report.summary()));
  }
  return Status::error(Status::Code::Damaged,
                       QStringLiteral("The post was not made: no rewritten table to read back"));
}

// Undoes or finishes what an interrupted post left; the caller holds the
// post lock, so no post in flight is taken for one.
Result<bool> recoverHeld(const QString& path) {
  auto undone = undoInterruptedWrite(path);
  if (!undone) return undone.status();
  bool acted = *undone;
  QFile journal(journalPath(path));
  if (journal.exists()) {
    if (!journal.open(QIODevice::ReadOnly))
      return ioError(QStringLiteral("The journal of an interrupted post cannot be read"));
    const QStringList lines =
        QString::fromLocal8Bit(journal.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    journal.close();
    if (lines.value(0) != QLatin1String(kJournalStart) || lines.size() < 2)
      return Status::error(Status::Code::Damaged,
                           QStringLiteral("The journal of an interrupted post to %1 is damaged; "
                                          "nothing was changed.")
                               .arg(QFileInfo(path).fileName()));
    if (Status s = rollForward(path, lines); !s) return s;
    acted = true;
  }
  // The folder of a post that stopped before its journal: the table is as it
  // was before it.
  if (QDir left(scratchPath(path)); left.exists()) {
    if (!left.removeRecursively())
      return ioError(QStringLiteral("What an interrupted post left cannot be removed"));
    acted = true;
  }
  // Then the changes made together with other tables' that did not all
  // reach their end: the table goes back to what it was before them.
  auto together = finishTogetherHeld(path);
  if (!together) return together.status();
  return acted || *together;
}

bool leftByAPost(const QString& path) {
  return hasWriteJournal(path) || QFileInfo::exists(journalPath(path)) ||
         QFileInfo::exists(scratchPath(path)) || leftByTogether(path);
}

}  // namespace

Result<bool> recoverPostHeld(const QString& path) { return recoverHeld(path); }

Result<bool> recoverInterruptedPost(const QString& path) {
  if (!leftByAPost(path)) return false;
  const PostLock lock(path);
  if (!lock.held()) return ioError(QStringLiteral("The table cannot be locked for the post"));
  return recoverHeld(path);
}

Status postChange(const QString& path, const ForeignOpenOptions& options, const RowChange& change) {
  const PostLock lock(path);
  if (!lock.held()) return ioError(QStringLiteral("The table cannot be locked for the post"));
  if (auto recovered = recoverHeld(path); !recovered) return recovered.status();
  return postChangeHeld(path, options, change);
}

Result<qint64> postUpdatesHeld(const QString& path, const ForeignOpenOptions& options,
                               const QList<RowChange>& changes, bool whole) {
  auto source = ParadoxTable::open(path, options);
  if (!source) return source.status();
  return postUpdatesInBlocks(path, options, **source, changes, whole);
}

Status postChangeHeld(const QString& path, const ForeignOpenOptions& options,
                      const RowChange& change) {
  const QFileInfo table(path);
  QStringList written;
  // Made only when the post is not made in the blocks it changes.
  std::unique_ptr<ScratchFolder> room;
  {
    auto source = ParadoxTable::open(path, options);
    if (!source) return source.status();
    RewritePlan plan = samePlan((*source)->definition());
    plan.change = change;
    std::optional<KeyedRow> found;
    if (change.kind == RowChange::Kind::Update || change.kind == RowChange::Kind::Delete) {
      if (change.row < 0 || change.row >= (*source)->rowCount())
        return Status::error(
            Status::Code::Invalid,
            QStringLiteral("%1 has no row %2.").arg(table.fileName()).arg(change.row + 1));
      if (!change.expected.isEmpty()) {
        // A keyed table's row is found by its key, without the walk along
        // the chain to it, where the index places it at the row asked for.
        found = findByKey(path, **source, change.expected, change.row);
        auto now = found ? (*source)->rowOf(found->record) : (*source)->row(change.row);
        if (!now) return now.status();
        if (*now != change.expected)
          return Status::error(
              Status::Code::Refused,
              QStringLiteral("The row was changed by another user. It now holds: %1")
                  .arg(valuesText(*now)));
      }
    }
    if (auto inBlocks =
            postInBlocks(path, options, **source, change, found ? &found->span : nullptr);
        !inBlocks || *inBlocks)
      return inBlocks.status();
    // A rewrite leaves an index it cannot rebuild beside the table as it
    // was, no longer matching the rows: the post is not made.
    if (const QStringList stale = secondaryIndexesNotKept(path, **source, plan); !stale.isEmpty())
      return Status::error(Status::Code::Refused,
                           QStringLiteral("The row is not posted, as the table's indexes could not "
                                          "be kept up to date: %1 Repair the table first.")
                               .arg(stale.join(QLatin1Char(' '))));
    room = std::make_unique<ScratchFolder>(scratchPath(path));
    if (!room->made()) return ioError(QStringLiteral("No room for the post can be made"));
    auto files = rewriteTable(path, **source, plan, room->path());
    if (!files) return files.status();
    const qint64 rows = (*source)->rowCount() + (change.kind == RowChange::Kind::Insert) -
                        (change.kind == RowChange::Kind::Delete);
    if (Status s = checkRewritten(room->path(), *files, options, rows); !s) return s;
    written = *files;
  }
  ScratchFolder& scratch = *room;
  for (const QString& file : written) {
    if (!syncPath(QDir(scratch.path()).filePath(file), false))
      return ioError(QStringLiteral("%1 cannot be made durable").arg(file));
  }
  // Each new file takes the name its old one has, whatever its case, so no
  // second .MB or .PX comes beside the old.
  const QFileInfoList family = table.absoluteDir().entryInfoList(QDir::Files | QDir::Hidden);
  QStringList moves;
  for (const QString& file : written) {
    QString target = file;
    for (const QFileInfo& old : family) {
      if (old.fileName().compare(file, Qt::CaseInsensitive) == 0) target = old.fileName();
    }
    moves << file + QLatin1Char('\t') + target;
  }
  const QString scratchName = QFileInfo(scratch.path()).fileName();
  if (Status s = writeJournal(path, scratchName, moves); !s) return s;
  // From here on the post is made: a crash is finished by the next recovery.
  scratch.keep();
  QStringList lines{QString::fromLatin1(kJournalStart), scratchName};
  lines << moves;
  return rollForward(path, lines);
}

}  // namespace host::paradox
