#include "paradox/post_together.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>
#include <memory>
#include <vector>

#include "paradox/paradox_post.h"
#include "paradox/paradox_table.h"
#include "paradox/post_lock.h"
#include "paradox/src/sync_path.h"

namespace host::paradox {

namespace {

constexpr char kJournalStart[] = "vardeck together journal 1";

std::function<bool(int)>& stepHook() {
  static std::function<bool(int)> hook;
  return hook;
}

QString besideTable(const QString& path, const char* tail) {
  const QFileInfo table(path);
  return table.absoluteDir().filePath(
      QStringLiteral(".%1.%2").arg(table.fileName(), QLatin1String(tail)));
}
QString copyFolderOf(const QString& path) { return besideTable(path, "together-old"); }
QString journalOf(const QString& path) { return besideTable(path, "together-journal"); }
// The mark of changes whose first table, by path, is this one: their lock
// on it makes one name enough.
QString markOf(const QString& path) { return besideTable(path, "together-mark"); }

Status ioError(const QString& what) {
  return Status::error(Status::Code::IoError, QStringLiteral("%1: %2.").arg(
                                                  what, QString::fromLocal8Bit(strerror(errno))));
}

// The files of the table's family beside it: the table, its blob file,
// indexes and validity checks.
QStringList familyOf(const QString& path) {
  static const QRegularExpression suffix(
      QStringLiteral("^(DB|MB|PX|VAL|[XY][0-9A-F]{2}|[XY]G[0-9A-F])$"),
      QRegularExpression::CaseInsensitiveOption);
  const QFileInfo table(path);
  QStringList names;
  for (const QFileInfo& entry : table.absoluteDir().entryInfoList(QDir::Files)) {
    if (entry.completeBaseName().compare(table.completeBaseName(), Qt::CaseInsensitive) == 0 &&
        suffix.match(entry.suffix()).hasMatch())
      names << entry.fileName();
  }
  return names;
}

// `lines` into `path`, whole and durable, or not at all.
Status writeDurably(const QString& path, const QStringList& lines) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return ioError(QStringLiteral("%1 cannot be made").arg(path));
  const QByteArray text = QFile::encodeName(lines.join(QLatin1Char('\n'))) + '\n';
  if (file.write(text) != text.size() || !file.flush() || ::fsync(file.handle()) != 0 ||
      !file.commit())
    return ioError(QStringLiteral("%1 cannot be written").arg(path));
  if (!syncPath(QFileInfo(path).absolutePath(), true))
    return ioError(QStringLiteral("The folder of %1 cannot be made durable").arg(path));
  return Status::ok();
}

QStringList linesOf(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QFile::decodeName(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A copy of the table's family beside it, and the journal that names it and
// the mark: from then on the table can be put back.
Status keepCopy(const QString& path, const QString& mark) {
  const QString folder = copyFolderOf(path);
  QDir(folder).removeRecursively();
  if (!QDir().mkdir(folder)) return ioError(QStringLiteral("No copy of %1 can be made").arg(path));
  const QStringList family = familyOf(path);
  const QDir dir = QFileInfo(path).absoluteDir();
  for (const QString& name : family) {
    const QString copy = QDir(folder).filePath(name);
    if (!QFile::copy(dir.filePath(name), copy) || !syncPath(copy, false))
      return ioError(QStringLiteral("%1 cannot be copied").arg(name));
  }
  if (!syncPath(folder, true)) return ioError(QStringLiteral("The copy cannot be made durable"));
  return writeDurably(journalOf(path),
                      QStringList{QString::fromLatin1(kJournalStart), mark} + family);
}

// Puts the copy back in place of the table's family and clears the journal.
// Each rename replaces one file whole, so running it again after a crash
// finishes what is left.
Status putBack(const QString& path, const QStringList& journal) {
  const QDir dir = QFileInfo(path).absoluteDir();
  const QString folder = copyFolderOf(path);
  const QStringList family = journal.mid(2);
  for (const QString& name : family) {
    const QString from = QDir(folder).filePath(name);
    if (!QFileInfo::exists(from)) continue;  // put back before a crash
    if (::rename(QFile::encodeName(from).constData(),
                 QFile::encodeName(dir.filePath(name)).constData()) != 0)
      return ioError(QStringLiteral("%1 cannot be put back").arg(name));
  }
  // A file the changes made (a blob file, an index) goes with them.
  for (const QString& name : familyOf(path))
    if (!family.contains(name) && !QFile::remove(dir.filePath(name)))
      return ioError(QStringLiteral("%1 cannot be removed").arg(name));
  if (!syncPath(dir.absolutePath(), true))
    return ioError(QStringLiteral("The table's folder cannot be made durable"));
  QFile::remove(journalOf(path));
  QDir(folder).removeRecursively();
  return Status::ok();
}

// The mark goes once no table it names is still to be put back.
void clearMarkWhenDone(const QString& mark) {
  for (const QString& table : linesOf(mark).mid(1))
    if (QFileInfo::exists(journalOf(table))) return;
  QFile::remove(mark);
}

bool goOn(int& step) {
  const auto& hook = stepHook();
  return !hook || hook(step++);
}

Status stopped() {
  return Status::error(Status::Code::Cancelled, QStringLiteral("Stopped as a killed process"));
}

// The order in which a table's changes keep each other's row numbers:
// updates in place first, deletes from the last row up, inserts last. An
// update that moves a row in a keyed table (its key changes) is a delete and
// an insert.
Result<QList<RowChange>> ordered(const TableChanges& table) {
  auto opened = ParadoxTable::open(table.path, table.options);
  if (!opened) return opened.status();
  const int keyFields = (*opened)->definition().keyFields;
  QList<RowChange> updates;
  QList<RowChange> deletes;
  QList<RowChange> inserts;
  for (const RowChange& change : table.changes) {
    switch (change.kind) {
      case RowChange::Kind::Update: {
        bool moves = false;
        for (int k = 0; k < keyFields; ++k)
          moves = moves || change.values.value(k) != change.expected.value(k);
        if (!moves) {
          updates << change;
          break;
        }
        RowChange gone = change;
        gone.kind = RowChange::Kind::Delete;
        deletes << gone;
        RowChange back = change;
        back.kind = RowChange::Kind::Insert;
        back.expected.clear();
        inserts << back;
        break;
      }
      case RowChange::Kind::Delete:
        deletes << change;
        break;
      case RowChange::Kind::Insert:
        inserts << change;
        break;
      case RowChange::Kind::None:
        break;
    }
  }
  std::sort(deletes.begin(), deletes.end(),
            [](const RowChange& a, const RowChange& b) { return a.row > b.row; });
  return updates + deletes + inserts;
}

Status readsWhole(const TableChanges& table) {
  auto opened = ParadoxTable::open(table.path, table.options);
  if (!opened) return opened.status();
  for (qint64 i = 0; i < (*opened)->rowCount(); ++i) {
    auto row = (*opened)->row(i);
    if (!row) return row.status();
  }
  return Status::ok();
}

Status named(const QString& path, const Status& status) {
  return Status::error(status.code(),
                       QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), status.message()));
}

}  // namespace

void setTogetherStepHook(std::function<bool(int)> hook) { stepHook() = std::move(hook); }

bool leftByTogether(const QString& path) {
  return QFileInfo::exists(journalOf(path)) || QFileInfo::exists(copyFolderOf(path)) ||
         QFileInfo::exists(markOf(path));
}

Result<bool> finishTogetherHeld(const QString& path) {
  const bool acted = QFileInfo::exists(markOf(path));
  // A mark of changes stopped before any table was copied, or whose tables
  // are all put back.
  if (acted) clearMarkWhenDone(markOf(path));
  if (!QFileInfo::exists(journalOf(path))) {
    // A copy made before its journal: nothing had changed yet.
    if (!QFileInfo::exists(copyFolderOf(path))) return acted;
    QDir(copyFolderOf(path)).removeRecursively();
    return true;
  }
  const QStringList journal = linesOf(journalOf(path));
  if (journal.value(0) != QLatin1String(kJournalStart) || journal.size() < 2)
    return Status::error(Status::Code::Damaged,
                         QStringLiteral("The journal of changes to %1 made with other tables is "
                                        "damaged; nothing was changed.")
                             .arg(QFileInfo(path).fileName()));
  const QString& mark = journal[1];
  if (!QFileInfo::exists(mark)) {
    // The changes reached their end: only the copy is left to clear.
    QFile::remove(journalOf(path));
    QDir(copyFolderOf(path)).removeRecursively();
    return true;
  }
  if (Status s = putBack(path, journal); !s) return s;
  clearMarkWhenDone(mark);
  return true;
}

Status postTogether(const QList<TableChanges>& given) {
  QList<TableChanges> tables = given;
  for (TableChanges& t : tables) t.path = QFileInfo(t.path).absoluteFilePath();
  std::sort(tables.begin(), tables.end(),
            [](const TableChanges& a, const TableChanges& b) { return a.path < b.path; });
  if (tables.isEmpty()) return Status::ok();
  std::vector<std::unique_ptr<PostLock>> locks;
  for (const TableChanges& t : tables) {
    locks.push_back(std::make_unique<PostLock>(t.path));
    if (!locks.back()->held())
      return ioError(QStringLiteral("%1 cannot be locked for the changes").arg(t.path));
    if (auto recovered = recoverPostHeld(t.path); !recovered)
      return named(t.path, recovered.status());
  }
  QList<QList<RowChange>> changes;
  for (const TableChanges& t : tables) {
    auto inOrder = ordered(t);
    if (!inOrder) return named(t.path, inOrder.status());
    changes << *inOrder;
  }
  int step = 0;
  // One table's updates made in one journalled write are all or nothing by
  // themselves: no copy beside it is needed.
  if (tables.size() == 1 && changes.first().size() > 1) {
    if (!goOn(step)) return stopped();
    auto made =
        postUpdatesHeld(tables.first().path, tables.first().options, changes.first(), true);
    if (!made) return named(tables.first().path, made.status());
    if (*made == changes.first().size()) return Status::ok();
  }
  const QString mark = markOf(tables.first().path);
  QStringList markLines{QString::fromLatin1(kJournalStart)};
  for (const TableChanges& t : tables) markLines << t.path;
  if (Status s = writeDurably(mark, markLines); !s) return s;
  // Until the mark goes, a failure puts every table with a copy back.
  int copied = 0;
  auto undo = [&](const Status& why) {
    for (int i = 0; i < copied; ++i) {
      if (Status s = putBack(tables[i].path, linesOf(journalOf(tables[i].path))); !s)
        return Status::error(why.code(), QStringLiteral("%1 %2 The copy beside the table keeps it "
                                                        "as it was for its next opening.")
                                             .arg(why.message(), s.message()));
    }
    QFile::remove(mark);
    return why;
  };
  for (const TableChanges& t : tables) {
    if (!goOn(step)) return stopped();
    if (Status s = keepCopy(t.path, mark); !s) {
      QDir(copyFolderOf(t.path)).removeRecursively();
      return undo(named(t.path, s));
    }
    ++copied;
  }
  for (int i = 0; i < tables.size(); ++i) {
    const QList<RowChange>& these = changes[i];
    for (qint64 next = 0; next < these.size();) {
      if (!goOn(step)) return stopped();
      // As many updates as one journalled write takes, else the next change
      // by its own post.
      const bool updates = next + 1 < these.size() &&
                           these[next].kind == RowChange::Kind::Update &&
                           these[next + 1].kind == RowChange::Kind::Update;
      auto made = updates
                      ? postUpdatesHeld(tables[i].path, tables[i].options, these.mid(next), false)
                      : Result<qint64>(qint64(0));
      if (!made) return undo(named(tables[i].path, made.status()));
      if (*made > 0) {
        next += *made;
        continue;
      }
      const RowChange& change = these[next++];
      if (Status s = postChangeHeld(tables[i].path, tables[i].options, change); !s) {
        const QString row = change.kind == RowChange::Kind::Insert
                                ? QStringLiteral("a new row")
                                : QStringLiteral("row %1").arg(change.row + 1);
        return undo(Status::error(
            s.code(), QStringLiteral("%1, %2: %3")
                          .arg(QFileInfo(tables[i].path).fileName(), row, s.message())));
      }
    }
    if (Status s = readsWhole(tables[i]); !s) return undo(named(tables[i].path, s));
  }
  if (!goOn(step)) return stopped();
  // The changes are made.
  if (!QFile::remove(mark) || !syncPath(QFileInfo(mark).absolutePath(), true))
    return undo(ioError(QStringLiteral("The changes cannot be made final")));
  for (const TableChanges& t : tables) {
    if (!goOn(step)) return stopped();
    QFile::remove(journalOf(t.path));
    QDir(copyFolderOf(t.path)).removeRecursively();
  }
  return Status::ok();
}

}  // namespace host::paradox
