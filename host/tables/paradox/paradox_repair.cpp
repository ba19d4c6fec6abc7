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
        block.blanks.emplace_back(at + checker.offset(problem.field), h.fields[problem.field].size);
        s.notes[qint64(s.numbers.size())]
            << QStringLiteral("field %1 left blank: %2")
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
  const QFileInfo out(report.output);
  for (const QString& file : {report.output, withSuffix(report.output, "MB"),
                              withSuffix(report.output, "PX"), withSuffix(report.output, "VAL")}) {
    if (QFileInfo::exists(file))
      return refused(Status::Code::Invalid, name, QStringLiteral("%1 exists already.").arg(file));
  }
  if (QFileInfo(path).absoluteDir() == out.absoluteDir() &&
      QFileInfo(path).completeBaseName().compare(out.completeBaseName(), Qt::CaseInsensitive) == 0)
    return refused(Status::Code::Invalid, name,
                   QStringLiteral("the repaired table cannot take the damaged one's place."));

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
  def.name = out.fileName();
  const qint64 count = table.rowCount();

  std::vector<qint64> order(static_cast<size_t>(count));
  std::iota(order.begin(), order.end(), 0);
  if (def.keyFields > 0) {
    std::vector<QByteArray> keys(static_cast<size_t>(count));
    for (qint64 i = 0; i < count; ++i) {
      auto record = table.record(i);
      if (record) keys[size_t(i)] = keyBytes(h, record->constData(), def.keyFields);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](qint64 a, qint64 b) { return keys[size_t(a)] < keys[size_t(b)]; });
  }

  const WriteOptions writeOptions{codePage};
  auto writer = TableWriter::create(report.output, def, writeOptions);
  if (!writer) return refused(writer.status().code(), name, writer.status().message());
  std::unique_ptr<TableWriter> apart;
  const QString apartPath = besideWith(report.output, QStringLiteral("_KEYVIOL"));
  std::vector<Outcome> outcomes(static_cast<size_t>(count), Outcome::Whole);
  for (qint64 i : order) {
    QStringList& notes = found.notes[i];
    auto row = table.row(i);
    if (!row) {
      outcomes[size_t(i)] = Outcome::Lost;
      notes << QStringLiteral("lost: %1").arg(row.status().message());
      continue;
    }
    if (auto record = table.record(i)) {
      // A value the reader cannot give (such as a date before year 1) is
      // not written; say so rather than lose it silently.
      for (int f = 0; f < row->size(); ++f) {
        if (row->at(f).isValid() || isBlank(h.fields[f], record->constData() + checker.offset(f)))
          continue;
        notes << QStringLiteral("field %1 left blank: its value cannot be read here")
                     .arg(checker.fieldName(f));
      }
    }
    Status appended = (*writer)->append(*row);
    if (!appended && def.keyFields > 0 &&
        (appended.code() == Status::Code::KeyViolation ||
         appended.code() == Status::Code::Invalid)) {
      if (!apart) {
        TableDef apartDef = def;
        apartDef.name = QFileInfo(apartPath).fileName();
        apartDef.keyFields = 0;
        auto made = TableWriter::create(apartPath, apartDef, writeOptions);
        if (!made) return refused(made.status().code(), name, made.status().message());
        apart = std::move(made.value());
      }
      appended = apart->append(*row);
      if (appended) {
        outcomes[size_t(i)] = Outcome::KeptApart;
        notes << QStringLiteral("kept apart in %1: another record holds its key")
                     .arg(QFileInfo(apartPath).fileName());
        continue;
      }
    }
    if (!appended) {
      outcomes[size_t(i)] = Outcome::Lost;
      notes << QStringLiteral("lost: %1").arg(appended.message());
    } else if (!notes.isEmpty()) {
      outcomes[size_t(i)] = Outcome::Changed;
    }
  }
  if (Status done = (*writer)->finish(); !done) return refused(done.code(), name, done.message());
  if (apart) {
    if (Status done = apart->finish(); !done) {
      removeTable(report.output);
      return refused(done.code(), name, done.message());
    }
    report.keptApart = apartPath;
  }
  auto undo = [&](const Status& why) {
    removeTable(report.output);
    if (apart) removeTable(apartPath);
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

  qint64 runStart = -1;
  auto endRun = [&](qint64 last) {
    if (runStart < 0) return;
    report.lines << recordRange(runStart, last) + QStringLiteral(": recovered whole");
    runStart = -1;
  };
  for (qint64 i = 0; i < count; ++i) {
    const qint64 number = found.numbers[size_t(i)];
    const Outcome outcome = outcomes[size_t(i)];
    if (outcome == Outcome::Whole) {
      if (runStart >= 0 && number != found.numbers[size_t(i - 1)] + 1)
        endRun(found.numbers[size_t(i - 1)]);
      if (runStart < 0) runStart = number;
      ++report.whole;
      continue;
    }
    if (i > 0) endRun(found.numbers[size_t(i - 1)]);
    report.lines << QStringLiteral("record %1 (block %2): %3")
                        .arg(number)
                        .arg(found.blockOf[size_t(i)])
                        .arg(found.notes[i].join(QStringLiteral("; ")));
    if (outcome == Outcome::Lost) ++report.lost;
    if (outcome == Outcome::Changed) ++report.changed;
    if (outcome == Outcome::KeptApart) ++report.keptApartCount;
  }
  if (count > 0) endRun(found.numbers[size_t(count - 1)]);
  report.lines << found.lostLines;
  return report;
}

}  // namespace host::paradox
