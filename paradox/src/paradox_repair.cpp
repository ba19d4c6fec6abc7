/*
 * Builds a repaired copy of a damaged table and leaves the damaged files as they are. repairTable
 * walks the block chain once; if the copy taken on that walk turns out whole it is placed,
 * otherwise salvage lists the records that can still be read, with patches for their bad fields.
 * Records that repeat a key go to a second table without one, the rest through rewriteTable. Both
 * are written to a scratch folder, read back and synced, then renamed into place. A record is
 * known by its index in the salvage, which notes, apart flags and outcomes share.
 */
#include "paradox/paradox_repair.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <map>
#include <numeric>
#include <vector>

#include "paradox/block_chain.h"
#include "paradox/language_driver.h"
#include "paradox/paradox_rewrite.h"
#include "paradox/paradox_table.h"
#include "paradox/paradox_verify.h"
#include "paradox/paradox_writer.h"
#include "paradox/plural.h"
#include "paradox/src/blob_file.h"
#include "paradox/src/record_check.h"
#include "paradox/src/salvage_source.h"
#include "paradox/src/sound_copy.h"

namespace host::paradox {

namespace {

// What became of a salvaged record. repairTable starts each as Whole and turns those with a note
// to Changed; writeApart then overrides either with KeptApart, or with Lost when the record cannot
// be written. Records that salvage could not reach have no outcome and are counted in
// Salvage::lost.
enum class Outcome : quint8 { Whole, Changed, KeptApart, Lost };

Status refused(Status::Code code, const QString& table, const QString& why) {
  return Status::error(code, QStringLiteral("%1 cannot be repaired: %2").arg(table, why));
}

// NAME.DB -> NAME<tail>.DB beside it, keeping the extension's case.
QString besideWith(const QString& path, const QString& tail) {
  const QFileInfo info(path);
  return info.absoluteDir().filePath(info.completeBaseName() + tail + QLatin1Char('.') +
                                     info.suffix());
}

// No request gives a name beside the damaged table, an existing folder gives the table's own file
// name in it, and other text is the file's path, even if it was meant as a folder still to be
// made.
QString outputFor(const QString& path, const QString& requested) {
  if (requested.isEmpty()) return besideWith(path, QStringLiteral("_REPAIRED"));
  if (QFileInfo(requested).isDir()) return QDir(requested).filePath(QFileInfo(path).fileName());
  return requested;
}

QString recordRange(qint64 first, qint64 last) {
  return first == last ? QStringLiteral("record %1").arg(first)
                       : QStringLiteral("records %1-%2").arg(first).arg(last);
}

// An alpha value with each byte its code page lacks made a "?".
QByteArray mendedText(const char* p, int size, const CodePage& codePage) {
  QByteArray bytes(p, size);
  // A zero byte ends the value, so what follows it is not judged. Bytes are replaced one for one,
  // which keeps the length at the field's size, so the patch made from it spans the whole field.
  for (qsizetype i = 0; i < bytes.size() && bytes[i] != '\0'; ++i) {
    if (codePage.decode(bytes.constData() + i, 1).contains(QChar::ReplacementCharacter))
      bytes[i] = '?';
  }
  return bytes;
}

// The records the chain reached, each mended where its fields are bad, and
// what was lost on the way.
struct Salvage {
  std::vector<SalvageSource::Block> blocks;
  std::vector<qint64> numbers;          // each record's place in the damaged table
  std::vector<int> blockOf;             // and its block there
  // A record without an entry here is whole: repairTable marks Changed from the keys of this map,
  // so a note must not be added for a record that came through untouched.
  std::map<qint64, QStringList> notes;  // by salvaged record
  QStringList lostLines;
  qint64 lost = 0;
};

// Turns the walked scan into rows to copy and lines on what is missing; bad fields become patches
// beside the row numbers. Losses are sought first inside the chain's blocks, then in blocks the
// chain misses, then by the header's record count.
Salvage salvage(TableScan& scan, const RecordChecker& checker, const CodePage& codePage) {
  const Header& h = scan.header();
  Salvage s;
  for (const ScannedBlock& b : scan.blocks()) {
    if (b.badCount) {
      s.lostLines << QStringLiteral("block %1: its records are lost: its count of them cannot be")
                         .arg(b.number);
    }
    // A block that claims 10 records but has 7 before the file ends, with 20 records before it,
    // loses 3: records 28-30.
    if (b.rows < b.claimed) {
      s.lost += b.claimed - b.rows;
      s.lostLines << QStringLiteral("block %1: %2 lost: the file ends inside the block")
                         .arg(b.number)
                         .arg(recordRange(b.firstRecord + b.rows + 1, b.firstRecord + b.claimed));
    }
    if (b.rows == 0) continue;
    auto bytes = scan.readBlock(b.number);
    if (!bytes) {
      s.lost += b.rows;
      s.lostLines << QStringLiteral("block %1: %2 lost: %3")
                         .arg(b.number)
                         .arg(recordRange(b.firstRecord + 1, b.firstRecord + b.rows))
                         .arg(bytes.status().message());
      continue;
    }
    SalvageSource::Block block{b.number, {}, {}};
    for (int r = 0; r < b.rows; ++r) {
      const char* record = bytes->constData() + kBlockHeaderSize + r * h.recordSize;
      for (const RecordChecker::Problem& problem : checker.check(record)) {
        // The record's number is pushed after its fields are checked, so the present size of
        // numbers is already the index it will get.
        QStringList& notes = s.notes[qint64(s.numbers.size())];
        const RawField& field = h.fields[problem.field];
        const int offset = checker.offset(problem.field);
        // Text keeps what it can: only the characters the code page lacks go.
        if (field.type == kAlpha) {
          block.patches.push_back({r, offset, mendedText(record + offset, field.size, codePage)});
          notes << QStringLiteral("field %1 kept, but %2; they are written as \"?\"")
                       .arg(checker.fieldName(problem.field), problem.what);
          continue;
        }
        // Zero bytes across the field's whole width stand for a blank value. Fields other than
        // text are given up whole, since part of a number or date means nothing by itself.
        block.patches.push_back({r, offset, QByteArray(field.size, '\0')});
        notes << QStringLiteral("field %1 left blank: %2")
                     .arg(checker.fieldName(problem.field), problem.what);
      }
      block.chosen.push_back(r);
      s.numbers.push_back(b.firstRecord + r + 1);
      s.blockOf.push_back(b.number);
    }
    s.blocks.push_back(std::move(block));
  }
  for (int number : scan.lostBlocks()) {
    auto bytes = scan.readBlock(number);
    // Records of a block that cannot be read fall to the header's total below. A stray block's
    // head may give a negative row count, which qMax turns into none.
    if (!bytes) continue;
    const int rows =
        qMax(0, BlockChain::parseHead(bytes->constData(), h.recordSize, h.blockSize).rows);
    s.lost += rows;
    s.lostLines << QStringLiteral("block %1: %2 lost: neither end of the chain reaches it")
                       .arg(number)
                       .arg(counted(rows, QStringLiteral("record"), QStringLiteral("records")));
  }
  // With 100 records in the header, 90 found and 4 counted lost so far, 6 are left to report here.
  // A header that counts fewer than were found gives a negative figure, and nothing is added.
  const qint64 unaccounted = h.records - scan.recordsFound() - s.lost;
  if (unaccounted > 0 && scan.recordsFound() < h.records) {
    s.lost += unaccounted;
    s.lostLines << QStringLiteral("%1 that the header counts %2 in no block that can be read")
                       .arg(counted(unaccounted, QStringLiteral("record"), QStringLiteral("records")),
                            byCount(unaccounted, QStringLiteral("is"), QStringLiteral("are")));
  }
  return s;
}

Status checkOutput(const QString& path, const QString& output) {
  const QFileInfo table(path);
  const QFileInfo out(output);
  if (table.absoluteDir() == out.absoluteDir() &&
      table.completeBaseName().compare(out.completeBaseName(), Qt::CaseInsensitive) == 0)
    return Status::error(Status::Code::Invalid,
                         QStringLiteral("the repaired table cannot take the damaged one's place."));
  for (const QFileInfo& file : out.absoluteDir().entryInfoList(QDir::Files | QDir::Hidden)) {
    if (file.completeBaseName().compare(out.completeBaseName(), Qt::CaseInsensitive) == 0)
      return Status::error(Status::Code::Invalid,
                           QStringLiteral("%1 exists already.").arg(file.absoluteFilePath()));
  }
  return Status::ok();
}

// Which salvaged records repeat a key an earlier one holds: they are kept
// apart, the first of each key stays.
std::vector<bool> repeatedKeys(ParadoxTable& table, const Header& h, int keyFields) {
  std::vector<bool> repeated(size_t(table.rowCount()), false);
  if (keyFields == 0) return repeated;
  std::vector<QByteArray> keys(repeated.size());
  for (qint64 i = 0; i < table.rowCount(); ++i) {
    auto record = table.record(i);
    if (record) keys[size_t(i)] = keyBytes(h, record->constData(), keyFields);
  }
  std::vector<qint64> order(repeated.size());
  std::iota(order.begin(), order.end(), 0);
  // Equal keys end up side by side, and the stable sort leaves them in row order, so the earliest
  // comes first and the others are flagged against their neighbour. Keys 7, 3, 7 sort to rows 1,
  // 0, 2, and row 2 is flagged.
  std::stable_sort(order.begin(), order.end(),
                   [&](qint64 a, qint64 b) { return keys[size_t(a)] < keys[size_t(b)]; });
  for (size_t i = 1; i < order.size(); ++i) {
    if (keys[size_t(order[i])] == keys[size_t(order[i - 1])]) repeated[size_t(order[i])] = true;
  }
  return repeated;
}

// The salvage's blocks less the rows flagged in `apart`. The flags run over the chosen rows of all
// blocks in sequence, so `blocks` must be the list the flagged table was opened with, in the same
// order.
std::vector<SalvageSource::Block> without(const std::vector<SalvageSource::Block>& blocks,
                                          const std::vector<bool>& apart) {
  std::vector<SalvageSource::Block> kept;
  size_t index = 0;
  for (const SalvageSource::Block& block : blocks) {
    SalvageSource::Block copy{block.number, {}, {}};
    for (int slot : block.chosen) {
      if (!apart[index++]) copy.chosen.push_back(slot);
    }
    // Patches name their row by its slot in the block, not by its place among the chosen, so they
    // need no renumbering when rows drop out.
    for (const SalvageSource::Patch& patch : block.patches) copy.patches.push_back(patch);
    kept.push_back(std::move(copy));
  }
  return kept;
}

Result<std::unique_ptr<ParadoxTable>> openSalvage(TableScan& scan,
                                                  std::vector<SalvageSource::Block> blocks,
                                                  const QString& path,
                                                  const ForeignOpenOptions& options) {
  std::unique_ptr<ByteSource> blobs;
  // The blob file is opened afresh, as repairTable has moved the source it opened into its
  // BlobFile. When it is missing or cannot be opened the table is opened without one rather than
  // refused here.
  if (const QString blobPath = familyFile(path, QStringLiteral("MB")); !blobPath.isEmpty()) {
    auto opened = openFileSource(blobPath);
    if (opened) blobs = std::move(opened.value());
  }
  return ParadoxTable::open(std::make_unique<SalvageSource>(scan, std::move(blocks)),
                            std::move(blobs), QFileInfo(path).fileName(), options);
}

// Writes the records kept apart as a table without a key, as the table is
// otherwise.
Status writeApart(ParadoxTable& all, const std::vector<bool>& apart, const QString& apartPath,
                  std::vector<Outcome>& outcomes, Salvage& found) {
  TableDef def = all.definition();
  def.name = QFileInfo(apartPath).fileName();
  // These records share key values with others, possibly with each other, so the table that takes
  // them cannot be keyed.
  def.keyFields = 0;
  WriteOptions options;
  options.codePage = all.textCodePage();
  options.headerCodePage = all.header().codePage;
  options.version = all.header().versionId;
  options.encryptionKey = all.header().encryption;
  auto writer = TableWriter::create(apartPath, def, options);
  if (!writer) return writer.status();
  for (size_t i = 0; i < apart.size(); ++i) {
    if (!apart[i]) continue;
    auto row = all.storedRow(qint64(i));
    Status appended = row ? (*writer)->append(*row) : row.status();
    if (appended) {
      outcomes[i] = Outcome::KeptApart;
      found.notes[qint64(i)]
          << QStringLiteral("kept apart in %1: another record holds its key").arg(def.name);
    } else {
      // One record that cannot be read or written costs only itself: it is noted and the loop goes
      // on. Failures to create or finish the file end the repair.
      outcomes[i] = Outcome::Lost;
      found.notes[qint64(i)] << QStringLiteral("lost: %1").arg(appended.message());
    }
  }
  return (*writer)->finish();
}

// Makes the file or folder at `path` durable; false, errno set, when it cannot be.
bool syncPath(const QString& path, int flags) {
  const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  const int why = errno;
  ::close(fd);
  errno = why;
  return synced;
}

QString systemReason() { return QString::fromLocal8Bit(std::strerror(errno)); }

// The name a file written in the scratch folder takes beside `output`: the
// output's base name and extension as given, the family's in the same case.
QString placedName(const QFileInfo& file, const QString& oldBase, const QFileInfo& out) {
  // A file with another base name, such as the table of records kept apart, was named after the
  // output from the start and keeps its name.
  if (file.completeBaseName().compare(oldBase, Qt::CaseInsensitive) != 0) return file.fileName();
  QString suffix = file.suffix();
  // With the output New.db, ORDERS.MB becomes New.mb; with New.DB it becomes New.MB. An extension
  // of mixed case counts as capitals.
  if (suffix.compare(out.suffix(), Qt::CaseInsensitive) == 0)
    suffix = out.suffix();
  else
    suffix = out.suffix() == out.suffix().toLower() ? suffix.toLower() : suffix.toUpper();
  return out.completeBaseName() + QLatin1Char('.') + suffix;
}

// Makes every file written in `from` durable.
Status syncWritten(const QString& from) {
  for (const QFileInfo& file : QDir(from).entryInfoList(QDir::Files)) {
    if (!syncPath(file.absoluteFilePath(), O_RDONLY))
      return Status::error(
          Status::Code::IoError,
          QStringLiteral("%1 cannot be made durable: %2.").arg(file.fileName(), systemReason()));
  }
  return Status::ok();
}

// Moves the files written (and made durable) in `from` beside `output`,
// named after it, and makes the folder durable after, so a crash leaves no
// file of the table named before all are whole. On a failure removes what
// it moved. Answers the paths it placed.
Result<QStringList> place(const QString& from, const QString& oldBase, const QString& output) {
  const QFileInfo out(output);
  QStringList placed;
  // Sees `placed` as it stands when called, so a failure at the third file takes back the first
  // two. Files not yet moved stay in the scratch folder.
  auto failed = [&placed](const QString& why) {
    for (const QString& done : placed) QFile::remove(done);
    return Status::error(Status::Code::IoError, why);
  };
  for (const QFileInfo& file : QDir(from).entryInfoList(QDir::Files)) {
    const QString target = out.absoluteDir().filePath(placedName(file, oldBase, out));
    // rename() replaces an existing target without a word, so this test is what keeps a file
    // already there.
    if (QFileInfo::exists(target))
      return failed(QStringLiteral("%1 exists already.").arg(target));
    // Works because the scratch folder lies in the output's folder: rename() cannot move a file to
    // another file system.
    if (::rename(QFile::encodeName(file.absoluteFilePath()).constData(),
                 QFile::encodeName(target).constData()) != 0)
      return failed(QStringLiteral("%1 cannot be written: %2.").arg(target, systemReason()));
    placed << target;
  }
  // Syncing the files does not secure their new names; on POSIX systems those live in the folder,
  // which needs its own fsync.
  if (!syncPath(out.absolutePath(), O_RDONLY | O_DIRECTORY))
    return failed(
        QStringLiteral("%1 cannot be made durable: %2.").arg(out.absolutePath(), systemReason()));
  return placed;
}

// Names the values the rewrite left out (by the kept records' places, which
// skip those kept apart) among the notes of the records they belong to.
void noteLeftOut(const QList<LeftOutValues>& leftOut, const std::vector<bool>& apart,
                 Salvage& found) {
  // Place in the kept table to index in the salvage. With the second of three records kept apart
  // the list is 0, 2, so a value left out of kept row 1 is noted at record index 2.
  std::vector<qint64> keptIndex;
  for (size_t i = 0; i < apart.size(); ++i) {
    if (!apart[i]) keptIndex.push_back(qint64(i));
  }
  for (const LeftOutValues& values : leftOut) {
    if (values.row < 0 || values.row >= qint64(keptIndex.size())) continue;
    for (const QString& field : values.fields)
      found.notes[keptIndex[size_t(values.row)]]
          << QStringLiteral("%1 left out: the repaired table's blob file would exceed its limit")
                 .arg(field);
  }
}

// Fills the report's counts and its lines, record by record.
void describe(const Salvage& found, const std::vector<Outcome>& outcomes, RepairReport& report) {
  qint64 runStart = -1;
  auto endRun = [&](qint64 last) {
    if (runStart < 0) return;
    report.lines << recordRange(runStart, last) + QStringLiteral(": recovered whole");
    runStart = -1;
  };
  for (size_t i = 0; i < outcomes.size(); ++i) {
    const qint64 number = found.numbers[i];
    if (outcomes[i] == Outcome::Whole) {
      // Numbers are places in the damaged table and jump where a block was lost: 1, 2, 5 gives
      // "records 1-2" and a new run from 5. A run is open only after at least one record, so i - 1
      // exists.
      if (runStart >= 0 && number != found.numbers[i - 1] + 1) endRun(found.numbers[i - 1]);
      if (runStart < 0) runStart = number;
      ++report.whole;
      continue;
    }
    if (i > 0) endRun(found.numbers[i - 1]);
    const auto notes = found.notes.find(qint64(i));
    report.lines << QStringLiteral("record %1 (block %2): %3")
                        .arg(number)
                        .arg(found.blockOf[i])
                        .arg(notes == found.notes.end() ? QString()
                                                        : notes->second.join(QStringLiteral("; ")));
    if (outcomes[i] == Outcome::Lost) ++report.lost;
    if (outcomes[i] == Outcome::Changed) ++report.changed;
    if (outcomes[i] == Outcome::KeptApart) ++report.keptApartCount;
  }
  if (!outcomes.empty()) endRun(found.numbers.back());
  report.lines << found.lostLines;
}

// Reads back what was written in `from` and, when it verifies, moves it
// into place: nothing that does not verify is ever named. The files are
// made durable while they are read back, from the page cache the writing
// left them in.
Status verifyAndPlace(const QString& from, const QString& path, const RepairOptions& options,
                      const RepairReport& report) {
  const QString name = QFileInfo(path).fileName();
  const QString oldBase = QFileInfo(name).completeBaseName();
  // The thread holds a reference to `from`; synced.get() below waits for it, so the reference
  // stays good and no file is moved while it is being synced.
  auto synced = std::async(std::launch::async, [&from] { return syncWritten(from); });
  Status verifiedAll = Status::ok();
  for (const QString& table : {report.output, report.keptApart}) {
    if (table.isEmpty()) continue;
    const QString written =
        QDir(from).filePath(QFileInfo(table).fileName() == QFileInfo(report.output).fileName()
                                ? name
                                : QFileInfo(table).fileName());
    VerifyOptions verifyOptions;
    verifyOptions.password = options.password;
    verifyOptions.codePage = options.codePage;
    const VerifyReport verified = verifyTable(written, verifyOptions);
    if (!verified.sound()) {
      QString why = verified.unreadable;
      if (verified.readable) {
        Finding first = verified.findings.kept().value(0);
        first.file = placedName(QFileInfo(first.file), oldBase, QFileInfo(report.output));
        why = first.text();
      }
      verifiedAll = refused(Status::Code::Damaged, name,
                            QStringLiteral("the table it wrote does not verify (%1).").arg(why));
      break;
    }
  }
  if (Status s = synced.get(); !s && verifiedAll)
    verifiedAll = refused(s.code(), name, s.message());
  if (!verifiedAll) return verifiedAll;
  auto placed = place(from, oldBase, report.output);
  if (!placed) return refused(placed.status().code(), name, placed.status().message());
  return Status::ok();
}

// The report of a sound table copied whole into `from`, once it is in place.
// A scratch folder beside the output, named with the process id as the
// command line's other temporary files are, so that a later run knows this
// one's leftovers if it is killed.
QString scratchPattern(const QString& output) {
  return QFileInfo(output).absoluteDir().filePath(
      QStringLiteral(".vardeck-part-%1-repair-XXXXXX").arg(getpid()));
}

// Finishes with the copy SoundCopy made in `from`. The original is opened for its structure and
// row count: checkRewrite tells from the structure which companion files are not kept, and since
// no record was touched they all count as whole.
Result<RepairReport> placeSoundCopy(const QString& path, const QString& from,
                                    const ForeignOpenOptions& readOptions,
                                    const RepairOptions& options, RepairReport& report) {
  const QString name = QFileInfo(path).fileName();
  auto table = ParadoxTable::open(path, readOptions);
  if (!table) return refused(table.status().code(), name, table.status().message());
  auto check = checkRewrite(path, **table, samePlan((*table)->definition()));
  if (!check) return refused(check.status().code(), name, check.status().message());
  report.notKept = check->notKept;
  if (Status s = verifyAndPlace(from, path, options, report); !s) return s;
  report.whole = (*table)->rowCount();
  if (report.whole > 0)
    report.lines << recordRange(1, report.whole) + QStringLiteral(": recovered whole");
  return report;
}

}  // namespace

// With 90 whole, 6 changed, 2 kept apart and 2 lost it reports 98 of 100 recovered: 92 whole,
// since those kept apart are counted in, and 6 with values left blank.
QString RepairReport::summary() const {
  const qint64 recovered = whole + changed + keptApartCount;
  QString text = QStringLiteral("Recovered %1 of %2 (%3 whole, %4 with values left blank)")
                     .arg(recovered)
                     .arg(counted(recovered + lost, QStringLiteral("record"), QStringLiteral("records")))
                     .arg(whole + keptApartCount)
                     .arg(changed);
  if (keptApartCount > 0)
    text += QStringLiteral(", %1 of them kept apart in %2")
                .arg(keptApartCount)
                .arg(QFileInfo(keptApart).fileName());
  return text + QStringLiteral("; %1 lost.").arg(lost);
}

// Runs the repair from path to report. A refusal comes before files are placed, or after place()
// has taken them back, and the QTemporaryDir objects remove their folders on return.
Result<RepairReport> repairTable(const QString& path, const RepairOptions& options) {
  const QString name = QFileInfo(path).fileName();
  auto sources = openTableSources(path);
  if (!sources) return sources.status();
  // The walk reads each block's header; the copy's threads read the blocks.
  auto scanned = TableScan::open(*sources->table, name, {options.password, false, true, true});
  if (!scanned) return refused(scanned.status().code(), name, scanned.status().message());
  TableScan& scan = **scanned;
  const Header& h = scan.header();

  RepairReport report;
  report.output = outputFor(path, options.output);
  if (Status free = checkOutput(path, report.output); !free)
    return refused(free.code(), name, free.message());

  const int codePage = options.codePage != 0 ? options.codePage : defaultCodePage(h);
  const QString blobName = sources->blobName.isEmpty()
                               ? QFileInfo(name).completeBaseName() + QStringLiteral(".MB")
                               : sources->blobName;
  std::unique_ptr<BlobFile> checkedBlobs;
  if (sources->blobs)
    checkedBlobs = std::make_unique<BlobFile>(std::move(sources->blobs), blobName, h.encryption);
  const RecordChecker checker(h, codePage, checkedBlobs.get(), blobName);
  ForeignOpenOptions readOptions;
  readOptions.codePage = codePage;
  readOptions.password = options.password;

  // A sound table is copied as it is stored, in the one walk along its chain.
  QTemporaryDir copied(scratchPattern(report.output));
  if (!copied.isValid()) return refused(Status::Code::IoError, name, copied.errorString());
  auto copy = SoundCopy::start(path, *sources, scan, checker, codePage, copied.path());
  // The walk is needed in either case, as salvage reads the blocks it found; without a copy it
  // gets a default visitor.
  scan.walk(
      copy ? [&copy](const ScannedBlock& block, QByteArray& bytes) { copy->take(block, bytes); }
           : TableScan::BlockVisitor());
  if (copy) {
    // Three results: an error ends the repair, true means the copy is complete and gets placed,
    // false goes on to the salvage.
    auto whole = copy->finish();
    if (!whole) return refused(whole.status().code(), name, whole.status().message());
    if (*whole) return placeSoundCopy(path, copied.path(), readOptions, options, report);
  }

  Salvage found = salvage(scan, checker, CodePage(codePage));
  report.lost = found.lost;

  auto all = openSalvage(scan, found.blocks, path, readOptions);
  if (!all) return refused(Status::Code::Damaged, name, all.status().message());
  const std::vector<bool> apart = repeatedKeys(**all, h, (*all)->definition().keyFields);
  auto kept = openSalvage(scan, without(found.blocks, apart), path, readOptions);
  if (!kept) return refused(Status::Code::Damaged, name, kept.status().message());

  RewritePlan plan;
  plan.def = (*kept)->definition();
  for (int i = 0; i < plan.def.fields.size(); ++i) plan.origins << i;
  auto check = checkRewrite(path, **kept, plan);
  if (!check) return refused(check.status().code(), name, check.status().message());
  report.notKept = check->notKept;

  QTemporaryDir scratch(scratchPattern(report.output));
  if (!scratch.isValid()) return refused(Status::Code::IoError, name, scratch.errorString());
  plan.mostBlobBytes = options.mostBlobBytes;
  // Values past the blob limit are dropped and listed in leftOut, so the record they belong to is
  // still saved.
  plan.leaveOutBlobsPastLimit = true;
  QList<LeftOutValues> leftOut;
  auto written = rewriteTable(path, **kept, plan, scratch.path(), &leftOut);
  if (!written) return refused(written.status().code(), name, written.status().message());
  // The steps from here keep their order: values left out become notes, notes make a record
  // Changed, and writeApart then replaces that for the records it takes.
  noteLeftOut(leftOut, apart, found);
  std::vector<Outcome> outcomes(apart.size(), Outcome::Whole);
  for (const auto& [index, notes] : found.notes) outcomes[size_t(index)] = Outcome::Changed;
  if (std::find(apart.begin(), apart.end(), true) != apart.end()) {
    const QString apartName =
        QFileInfo(besideWith(report.output, QStringLiteral("_KEYVIOL"))).fileName();
    if (Status s =
            writeApart(**all, apart, QDir(scratch.path()).filePath(apartName), outcomes, found);
        !s)
      return refused(s.code(), name, s.message());
    report.keptApart = QFileInfo(report.output).absoluteDir().filePath(apartName);
  }
  if (Status s = verifyAndPlace(scratch.path(), path, options, report); !s) return s;
  describe(found, outcomes, report);
  return report;
}

}  // namespace host::paradox
