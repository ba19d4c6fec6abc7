#include "host/tables/dbase/dbase_repair.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <memory>

#include "host/tables/dbase/dbase_check.h"
#include "host/tables/dbase/dbase_encode.h"
#include "host/tables/dbase/dbase_file.h"
#include "host/tables/dbase/dbase_memo_writer.h"

namespace host::dbase {

namespace {

constexpr qint64 kChunkBytes = 1 << 16;
constexpr int kFoxBlockSize = 64;
constexpr int kDbaseBlockSize = 512;

Status ioError(const QString& file, const QString& why) {
  return Status::error(Status::Code::IoError,
                       QStringLiteral("%1 cannot be written: %2").arg(file, why));
}

// The repaired table's path: OUT, a file in the folder OUT, or
// NAME_REPAIRED.DBF beside the table.
Result<QString> outputPath(const QString& path, const QString& output) {
  const QFileInfo table(path);
  QString target;
  if (output.isEmpty())
    target = table.dir().filePath(table.completeBaseName() + QStringLiteral("_REPAIRED.") +
                                  table.suffix());
  else if (QFileInfo(output).isDir())
    target = QDir(output).filePath(table.fileName());
  else
    target = output;
  if (QFileInfo::exists(target))
    return Status::error(
        Status::Code::Invalid,
        QStringLiteral("%1 exists already; the repair writes a new table.").arg(target));
  return target;
}

QString memoPathFor(const QString& tablePath, MemoLayout layout) {
  const QFileInfo table(tablePath);
  QString extension = layout == MemoLayout::Typed ? QStringLiteral("fpt") : QStringLiteral("dbt");
  if (table.suffix() == table.suffix().toUpper()) extension = extension.toUpper();
  return table.dir().filePath(table.completeBaseName() + QLatin1Char('.') + extension);
}

// Removes the files of a repair that did not finish.
class Unfinished {
 public:
  ~Unfinished() {
    for (const QString& path : m_paths) QFile::remove(path);
  }
  void add(const QString& path) { m_paths << path; }
  void done() { m_paths.clear(); }

 private:
  QStringList m_paths;
};

bool syncFolder(const QString& folder) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

}  // namespace

Result<paradox::RepairReport> repairTable(const QString& path,
                                          const paradox::RepairOptions& options) {
  const QString name = QFileInfo(path).fileName();
  ForeignOpenOptions readOptions;
  readOptions.codePage = options.codePage;
  readOptions.withDeleted = true;
  auto opened = DbaseFile::open(path, readOptions);
  if (!opened)
    return Status::error(
        Status::Code::Damaged,
        QStringLiteral("%1 cannot be repaired: %2").arg(name, opened.status().message()));
  DbaseFile& table = **opened;
  auto target = outputPath(path, options.output);
  if (!target) return target.status();
  return writeSoundCopy(table, path, *target, false);
}

Result<paradox::RepairReport> writeSoundCopy(DbaseFile& table, const QString& path,
                                             const QString& target, bool leaveOutDeleted) {
  const QString name = QFileInfo(path).fileName();
  const Header& header = table.header();
  const paradox::CodePage& pages = table.codePage();
  const MemoFile* memo = table.memo();
  const RecordDecoder& decoder = table.decoder();
  const bool memos = hasMemoFields(header);
  paradox::RepairReport report;
  report.output = target;
  Unfinished unfinished;
  const QFileInfo output(target);
  const QString scratch =
      output.dir().filePath(QStringLiteral(".%1.repair-%2").arg(output.fileName()).arg(::getpid()));
  QFile written(scratch);
  if (!written.open(QIODevice::WriteOnly | QIODevice::NewOnly))
    return ioError(output.fileName(), written.errorString());
  unfinished.add(scratch);

  std::unique_ptr<MemoWriter> memoOut;
  QString memoTarget, memoScratch;
  if (memos) {
    const MemoLayout layout = memo ? memo->layout() : memoLayoutOf(header);
    const int blockSize =
        memo ? memo->blockSize() : (layout == MemoLayout::Typed ? kFoxBlockSize : kDbaseBlockSize);
    memoTarget = memoPathFor(target, layout);
    if (QFileInfo::exists(memoTarget))
      return Status::error(
          Status::Code::Invalid,
          QStringLiteral("%1 exists already; the repair writes a new table.").arg(memoTarget));
    memoScratch = output.dir().filePath(
        QStringLiteral(".%1.repair-%2").arg(QFileInfo(memoTarget).fileName()).arg(::getpid()));
    memoOut = std::make_unique<MemoWriter>(memoScratch, layout, blockSize);
    if (Status ready = memoOut->open(); !ready) return ready;
    unfinished.add(memoScratch);
  }

  QFile source(path);
  QByteArray head =
      source.open(QIODevice::ReadOnly) ? source.read(header.headerSize) : QByteArray();
  if (head.size() != header.headerSize) return ioError(name, source.errorString());
  if (written.write(head) != head.size()) return ioError(output.fileName(), written.errorString());

  qint64 wholeFrom = -1;
  auto closeRun = [&](qint64 upTo) {
    if (wholeFrom < 0) return;
    report.lines
        << (upTo - wholeFrom == 1
                ? QStringLiteral("record %1: recovered whole").arg(wholeFrom + 1)
                : QStringLiteral("records %1 to %2: recovered whole").arg(wholeFrom + 1).arg(upTo));
    wholeFrom = -1;
  };
  QByteArray out;
  qint64 kept = 0;
  for (qint64 number = 0; number < header.records; ++number) {
    auto stored = table.recordBytes(number);
    if (!stored) return stored.status();
    QByteArray record(*stored, header.recordSize);
    if (leaveOutDeleted && record[0] == '*') continue;
    ++kept;
    QStringList blanked;
    if (record[0] != ' ' && record[0] != '*') record[0] = ' ';
    for (const Field& field : header.fields) {
      if (memos && isMemoField(field, header.flavour)) {
        auto value = decoder.storedMemo(field, record.constData());
        QByteArray reference = blankValue(field, header.flavour);
        if (!value) {
          blanked << QStringLiteral("%1 (%2)").arg(pages.decode(field.name),
                                                   value.status().message());
        } else if (value->has_value()) {
          auto block = memoOut->add(**value, field.type);
          if (!block) return block.status();
          reference = memoReference(field, *block);
        }
        record.replace(field.offset, field.length, reference);
        continue;
      }
      const QVariant value = decoder.value(field, record.constData());
      if (!isUnreadable(value)) continue;
      blanked << QStringLiteral("%1 (%2)").arg(pages.decode(field.name),
                                               value.value<UnreadableValue>().reason);
      record.replace(field.offset, field.length, blankValue(field, header.flavour));
    }
    if (blanked.isEmpty()) {
      ++report.whole;
      if (wholeFrom < 0) wholeFrom = number;
    } else {
      closeRun(number);
      ++report.changed;
      report.lines << QStringLiteral("record %1: recovered, left blank: %2")
                          .arg(number + 1)
                          .arg(blanked.join(QStringLiteral(", ")));
    }
    out += record;
    if (out.size() >= kChunkBytes) {
      if (written.write(out) != out.size())
        return ioError(output.fileName(), written.errorString());
      out.clear();
    }
  }
  // dBASE II counts its records in 16 bits at byte 1, the others in 32 at byte 4.
  QByteArray count(4, '\0');
  const bool dbase2 = header.headerSize == 521 && header.version == 0x02;
  if (dbase2)
    qToLittleEndian<quint16>(quint16(kept), count.data());
  else
    qToLittleEndian<quint32>(quint32(kept), count.data());
  if (written.write(out) != out.size() || !written.seek(dbase2 ? 1 : 4) ||
      written.write(count.constData(), dbase2 ? 2 : 4) != (dbase2 ? 2 : 4) ||
      !written.seek(written.size()))
    return ioError(output.fileName(), written.errorString());
  closeRun(header.records);
  if (header.claimedRecords > header.records) {
    report.lost = header.claimedRecords - header.records;
    report.lines << QStringLiteral("records %1 to %2: lost, cut off the end of the file")
                        .arg(header.records + 1)
                        .arg(header.claimedRecords);
  }
  if (written.write("\x1A", 1) != 1 || !written.flush() || ::fsync(written.handle()) != 0)
    return ioError(output.fileName(), written.errorString());
  written.close();
  if (memoOut) {
    if (Status finished = memoOut->finish(); !finished) return finished;
  }

  // Into place only when it reads back sound and whole; a file that does
  // not exist is not removed, so every name a failure may leave is listed.
  unfinished.add(target);
  if (memoOut) {
    unfinished.add(memoTarget);
    if (!QFile::rename(memoScratch, memoTarget))
      return ioError(QFileInfo(memoTarget).fileName(), QStringLiteral("it cannot be renamed"));
  }
  if (!QFile::rename(scratch, target))
    return ioError(output.fileName(), QStringLiteral("it cannot be renamed"));
  const CheckReport checked = checkTable(target, pages.number());
  if (!checked.sound() || checked.records != kept)
    return Status::error(Status::Code::Damaged,
                         QStringLiteral("The repaired table did not read back sound (%1); "
                                        "nothing was kept.")
                             .arg(checked.summary()));
  if (!syncFolder(output.absolutePath()))
    return ioError(output.fileName(), QString::fromLocal8Bit(strerror(errno)));
  unfinished.done();
  return report;
}

}  // namespace host::dbase
