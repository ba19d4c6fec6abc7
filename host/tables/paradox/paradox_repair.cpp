#include "host/tables/paradox/paradox_repair.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <map>
#include <numeric>
#include <vector>

#include "host/tables/paradox/blob_file.h"
#include "host/tables/paradox/paradox_table.h"
#include "host/tables/paradox/paradox_verify.h"
#include "host/tables/paradox/paradox_writer.h"
#include "host/tables/paradox/record_check.h"
#include "host/tables/paradox/salvage_source.h"

namespace host::paradox {

namespace {

constexpr int kDefaultCodePage = 437;
constexpr int kFallbackCodePage = 1252;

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

QString withSuffix(const QString& tablePath, const char* upper) {
  const QFileInfo info(tablePath);
  const bool lower = info.suffix() != info.suffix().toUpper();
  const QString suffix = QString::fromLatin1(upper);
  return info.absoluteDir().filePath(info.completeBaseName() + QLatin1Char('.') +
                                     (lower ? suffix.toLower() : suffix));
}

QString outputFor(const QString& path, const QString& requested) {
  if (requested.isEmpty()) return besideWith(path, QStringLiteral("_REPAIRED"));
  if (QFileInfo(requested).isDir()) return QDir(requested).filePath(QFileInfo(path).fileName());
  return requested;
}

void removeTable(const QString& tablePath) {
  QFile::remove(tablePath);
  for (const char* suffix : {"MB", "PX", "VAL"}) QFile::remove(withSuffix(tablePath, suffix));
}

QString recordRange(qint64 first, qint64 last) {
  return first == last ? QStringLiteral("record %1").arg(first)
                       : QStringLiteral("records %1-%2").arg(first).arg(last);
}

struct Salvage {
  std::vector<SalvageSource::Block> blocks;
  std::vector<qint64> numbers;          // each salvaged record's place in the damaged table
  std::vector<int> blockOf;             // and its block there
  std::map<qint64, QStringList> notes;  // by salvaged record
  QStringList lostLines;
  qint64 lost = 0;
};

Salvage salvage(TableScan& scan, const RecordChecker& checker) {
  const Header& h = scan.header();
  Salvage s;
  for (const ScannedBlock& b : scan.blocks()) {
    if (b.badCount) {
      s.lostLines << QStringLiteral("block %1: its records are lost: its count of them cannot be")
                         .arg(b.number);
    }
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
    SalvageSource::Block block{b.number, b.rows, {}};
    for (int r = 0; r < b.rows; ++r) {
      const int at = kBlockHeaderSize + r * h.recordSize;
      for (const RecordChecker::Problem& problem : checker.check(bytes->constData() + at)) {
        QStringList& notes = s.notes[qint64(s.numbers.size())];
        // Text keeps what it can: only the characters the code page lacks go.
        if (h.fields[problem.field].type == kAlpha) {
          notes << QStringLiteral("field %1 kept, but %2; they are written as \"?\"")
                       .arg(checker.fieldName(problem.field), problem.what);
          continue;
        }
        block.blanks.emplace_back(at + checker.offset(problem.field), h.fields[problem.field].size);
        notes << QStringLiteral("field %1 left blank: %2")
                     .arg(checker.fieldName(problem.field), problem.what);
      }
      s.numbers.push_back(b.firstRecord + r + 1);
      s.blockOf.push_back(b.number);
    }
    s.blocks.push_back(std::move(block));
  }
  const int perBlock = (h.blockSize - kBlockHeaderSize) / h.recordSize;
  for (int number : scan.lostBlocks()) {
    auto bytes = scan.readBlock(number);
    if (!bytes) continue;
    const int rows = qMin(perBlock, qint16(le16(bytes->constData() + 4)) / h.recordSize + 1);
    s.lost += rows;
    s.lostLines << QStringLiteral("block %1: %2 records lost: neither end of the chain reaches it")
                       .arg(number)
                       .arg(rows);
  }
  const qint64 unaccounted = h.records - scan.recordsFound() - s.lost;
  if (unaccounted > 0 && scan.recordsFound() < h.records) {
    s.lost += unaccounted;
    s.lostLines << QStringLiteral(
                       "%1 records that the header counts are in no block that can be "
                       "read")
                       .arg(unaccounted);
  }
  return s;
}

QStringList whatIsNotKept(const Header& h, const TableSources& sources, int codePage) {
  QStringList notKept;
  const QString version = versionName(h.versionId);
  if (version != QLatin1String("7.x"))
    notKept << QStringLiteral("it is written as a Paradox 7.x table (it was %1)").arg(version);
  if (h.codePage == 0)
    notKept << QStringLiteral("its header now names code page %1, in which its text was read")
                   .arg(codePage);
  else if (h.codePage != codePage)
    notKept << QStringLiteral("its text is written in code page %1 (it was %2)")
                   .arg(codePage)
                   .arg(h.codePage);
  for (const TableSources::Secondary& secondary : sources.secondary)
    notKept << QStringLiteral("the secondary index %1 is not rebuilt").arg(secondary.indexName);
  return notKept;
}

Status checkOutput(const QString& path, const QString& output) {
  for (const QString& file :
       {output, withSuffix(output, "MB"), withSuffix(output, "PX"), withSuffix(output, "VAL")}) {
    if (QFileInfo::exists(file))
      return Status::error(Status::Code::Invalid, QStringLiteral("%1 exists already.").arg(file));
  }
  const QFileInfo table(path);
  const QFileInfo out(output);
  if (table.absoluteDir() == out.absoluteDir() &&
      table.completeBaseName().compare(out.completeBaseName(), Qt::CaseInsensitive) == 0)
    return Status::error(Status::Code::Invalid,
                         QStringLiteral("the repaired table cannot take the damaged one's place."));
  return Status::ok();
}

// The salvaged records in the order to write them: by key for a keyed table.
std::vector<qint64> writingOrder(ParadoxTable& table, const Header& h, int keyFields) {
  std::vector<qint64> order(static_cast<size_t>(table.rowCount()));
  std::iota(order.begin(), order.end(), 0);
  if (keyFields == 0) return order;
  std::vector<QByteArray> keys(order.size());
  for (qint64 i : order) {
    auto record = table.record(i);
    if (record) keys[size_t(i)] = keyBytes(h, record->constData(), keyFields);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](qint64 a, qint64 b) { return keys[size_t(a)] < keys[size_t(b)]; });
  return order;
}

// Writes the salvaged records into the repaired table, and those whose key
// it already holds into a table apart (made when the first one comes).
class RecordWriting {
 public:
  RecordWriting(ParadoxTable& table, const Header& header, const RecordChecker& checker,
                Salvage& found)
      : m_table(table), m_header(header), m_checker(checker), m_found(found) {}

  Status run(const QString& output, const QString& apartPath, const TableDef& def,
             const WriteOptions& options) {
    auto writer = TableWriter::create(output, def, options);
    if (!writer) return writer.status();
    outcomes.assign(size_t(m_table.rowCount()), Outcome::Whole);
    for (qint64 i : writingOrder(m_table, m_header, def.keyFields)) {
      QStringList notes = m_found.notes.count(i) ? m_found.notes[i] : QStringList();
      outcomes[size_t(i)] = write(i, **writer, apartPath, def, options, notes);
      if (!notes.isEmpty()) m_found.notes[i] = notes;
    }
    if (Status done = (*writer)->finish(); !done) return done;
    if (m_apart) {
      if (Status done = m_apart->finish(); !done) {
        removeTable(output);
        return done;
      }
    }
    return Status::ok();
  }

  bool wroteApart() const { return m_apart != nullptr; }
  std::vector<Outcome> outcomes;

 private:
  Outcome write(qint64 i, TableWriter& writer, const QString& apartPath, const TableDef& def,
                const WriteOptions& options, QStringList& notes) {
    auto row = m_table.row(i);
    if (!row) {
      notes << QStringLiteral("lost: %1").arg(row.status().message());
      return Outcome::Lost;
    }
    if (auto record = m_table.record(i)) {
      // A value the reader cannot give (such as a date before year 1) is
      // not written; say so rather than lose it silently.
      for (int f = 0; f < row->size(); ++f) {
        if (row->at(f).isValid() ||
            isBlank(m_header.fields[f], record->constData() + m_checker.offset(f)))
          continue;
        notes << QStringLiteral("field %1 left blank: its value cannot be read here")
                     .arg(m_checker.fieldName(f));
      }
    }
    Status appended = writer.append(*row);
    const bool keyRefused =
        appended.code() == Status::Code::KeyViolation || appended.code() == Status::Code::Invalid;
    if (!appended && def.keyFields > 0 && keyRefused) {
      if (!m_apart) {
        TableDef apartDef = def;
        apartDef.name = QFileInfo(apartPath).fileName();
        apartDef.keyFields = 0;
        auto made = TableWriter::create(apartPath, apartDef, options);
        if (!made) {
          notes << QStringLiteral("lost: %1").arg(made.status().message());
          return Outcome::Lost;
        }
        m_apart = std::move(made.value());
      }
      appended = m_apart->append(*row);
      if (appended) {
        notes << QStringLiteral("kept apart in %1: another record holds its key")
                     .arg(QFileInfo(apartPath).fileName());
        return Outcome::KeptApart;
      }
    }
    if (!appended) {
      notes << QStringLiteral("lost: %1").arg(appended.message());
      return Outcome::Lost;
    }
    return notes.isEmpty() ? Outcome::Whole : Outcome::Changed;
  }

  ParadoxTable& m_table;
  const Header& m_header;
  const RecordChecker& m_checker;
  Salvage& m_found;
  std::unique_ptr<TableWriter> m_apart;
};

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

}  // namespace

QString RepairReport::summary() const {
  const qint64 recovered = whole + changed + keptApartCount;
  QString text = QStringLiteral("Recovered %1 of %2 records (%3 whole, %4 with values left blank)")
                     .arg(recovered)
                     .arg(recovered + lost)
                     .arg(whole + keptApartCount)
                     .arg(changed);
  if (keptApartCount > 0)
    text += QStringLiteral(", %1 of them kept apart in %2")
                .arg(keptApartCount)
                .arg(QFileInfo(keptApart).fileName());
  return text + QStringLiteral("; %1 lost.").arg(lost);
}

Result<RepairReport> repairTable(const QString& path, const RepairOptions& options) {
  const QString name = QFileInfo(path).fileName();
  auto sources = openTableSources(path);
  if (!sources) return sources.status();
  auto scanned = TableScan::open(*sources->table, name, {});
  if (!scanned) {
    if (scanned.status().code() == Status::Code::Refused)
      return refused(Status::Code::Unsupported, name,
                     QStringLiteral("it is protected by a password, which a repaired table "
                                    "could not keep."));
    return refused(Status::Code::Damaged, name, scanned.status().message());
  }
  TableScan& scan = **scanned;
  const Header& h = scan.header();

  RepairReport report;
  report.output = outputFor(path, options.output);
  if (Status free = checkOutput(path, report.output); !free)
    return refused(free.code(), name, free.message());

  int codePage =
      options.codePage != 0 ? options.codePage : (h.codePage != 0 ? h.codePage : kDefaultCodePage);
  if (!CodePage(codePage).ok()) codePage = kFallbackCodePage;
  const QString blobName = sources->blobName.isEmpty()
                               ? QFileInfo(name).completeBaseName() + QStringLiteral(".MB")
                               : sources->blobName;
  std::unique_ptr<BlobFile> checkedBlobs;
  if (sources->blobs)
    checkedBlobs = std::make_unique<BlobFile>(std::move(sources->blobs), blobName, 0);
  const RecordChecker checker(h, codePage, checkedBlobs.get(), blobName);
  Salvage found = salvage(scan, checker);
  report.lost = found.lost;
  report.notKept = whatIsNotKept(h, *sources, codePage);

  std::unique_ptr<ByteSource> blobs;
  if (const QString blobPath = familyFile(path, QStringLiteral("MB")); !blobPath.isEmpty()) {
    auto opened = openFileSource(blobPath);
    if (opened) blobs = std::move(opened.value());
  }
  ForeignOpenOptions readOptions;
  readOptions.codePage = codePage;
  auto opened = ParadoxTable::open(std::make_unique<SalvageSource>(scan, std::move(found.blocks)),
                                   std::move(blobs), name, readOptions);
  if (!opened) return refused(Status::Code::Damaged, name, opened.status().message());
  ParadoxTable& table = **opened;
  TableDef def = table.definition();
  def.name = QFileInfo(report.output).fileName();
  const QString apartPath = besideWith(report.output, QStringLiteral("_KEYVIOL"));
  RecordWriting writing(table, h, checker, found);
  WriteOptions writeOptions;
  writeOptions.codePage = codePage;
  writeOptions.replaceMissing = true;
  if (Status written = writing.run(report.output, apartPath, def, writeOptions); !written)
    return refused(written.code(), name, written.message());
  if (writing.wroteApart()) report.keptApart = apartPath;
  auto undo = [&](const Status& why) {
    removeTable(report.output);
    if (writing.wroteApart()) removeTable(apartPath);
    return refused(why.code(), name, why.message());
  };
  if (const QString validity = familyFile(path, QStringLiteral("VAL")); !validity.isEmpty()) {
    if (!QFile::copy(validity, withSuffix(report.output, "VAL")))
      return undo(Status::error(Status::Code::IoError,
                                QStringLiteral("its validity checks cannot be copied.")));
  }
  for (const QString& written : {report.output, report.keptApart}) {
    if (written.isEmpty()) continue;
    const VerifyReport check = verifyTable(written);
    if (!check.sound()) {
      const QString why = check.readable ? check.findings.kept().value(0).text() : check.unreadable;
      return undo(
          Status::error(Status::Code::Damaged,
                        QStringLiteral("the table it wrote does not verify (%1).").arg(why)));
    }
  }

  describe(found, writing.outcomes, report);
  return report;
}

}  // namespace host::paradox
