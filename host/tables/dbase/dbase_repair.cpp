#include "host/tables/dbase/dbase_repair.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <memory>

#include "host/tables/dbase/dbase_check.h"
#include "host/tables/dbase/dbase_code_page.h"
#include "host/tables/dbase/dbase_header.h"
#include "host/tables/dbase/dbase_memo.h"
#include "host/tables/dbase/dbase_memo_writer.h"
#include "host/tables/dbase/dbase_values.h"
#include "paradox/code_page.h"
#include "paradox/foreign_table.h"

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

// Blank bytes for a field: what its type stores for no value.
QByteArray blankOf(const Field& field, Flavour flavour) {
  switch (field.type) {
    case 'I':
    case 'Y':
    case 'T':
    case 'O':
    case '@':
    case '+':
    case 'Q':
      return QByteArray(field.length, '\0');
    case 'B':
      return QByteArray(field.length, flavour == Flavour::VisualFoxPro ? '\0' : ' ');
    case 'M':
    case 'G':
    case 'P':
      return QByteArray(field.length, field.length == 4 ? '\0' : ' ');
    default:
      return QByteArray(field.length, ' ');
  }
}

QByteArray memoReference(const Field& field, quint32 block) {
  if (field.length == 4) {
    QByteArray bytes(4, '\0');
    qToLittleEndian<quint32>(block, bytes.data());
    return bytes;
  }
  return QByteArray::number(block).rightJustified(field.length, ' ', true);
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
  QFile source(path);
  if (!source.open(QIODevice::ReadOnly))
    return Status::error(Status::Code::IoError,
                         QStringLiteral("%1 cannot be read: %2").arg(name, source.errorString()));
  auto read = readHeader(source.read(kMaxHeaderSize), source.size(), name);
  if (!read)
    return Status::error(
        Status::Code::Damaged,
        QStringLiteral("%1 cannot be repaired: %2").arg(name, read.status().message()));
  const Header& header = *read;
  auto target = outputPath(path, options.output);
  if (!target) return target.status();

  int codePage =
      options.codePage ? options.codePage : codePageOfLanguageDriver(header.languageDriver);
  if (codePage == 0) codePage = codePageOfCpgFile(path);
  const paradox::CodePage pages(codePage ? codePage : 437);
  std::unique_ptr<MemoFile> memo;
  QString memoMissing;
  const bool memos = hasMemoFields(header);
  if (memos) {
    auto opened = MemoFile::open(path, header);
    if (opened)
      memo = std::move(opened.value());
    else
      memoMissing = opened.status().message();
  }
  const RecordDecoder decoder(header, pages, memo.get(), memoMissing);

  paradox::RepairReport report;
  report.output = *target;
  Unfinished unfinished;
  const QFileInfo output(*target);
  const QString scratch =
      output.dir().filePath(QStringLiteral(".%1.repair-%2").arg(output.fileName()).arg(::getpid()));
  QFile table(scratch);
  if (!table.open(QIODevice::WriteOnly | QIODevice::NewOnly))
    return ioError(output.fileName(), table.errorString());
  unfinished.add(scratch);

  std::unique_ptr<MemoWriter> memoOut;
  QString memoTarget, memoScratch;
  if (memos) {
    const MemoLayout layout = memo ? memo->layout() : memoLayoutOf(header);
    const int blockSize =
        memo ? memo->blockSize() : (layout == MemoLayout::Typed ? kFoxBlockSize : kDbaseBlockSize);
    memoTarget = memoPathFor(*target, layout);
    if (QFileInfo::exists(memoTarget))
      return Status::error(
          Status::Code::Invalid,
          QStringLiteral("%1 exists already; the repair writes a new table.").arg(memoTarget));
    memoScratch = output.dir().filePath(
        QStringLiteral(".%1.repair-%2").arg(QFileInfo(memoTarget).fileName()).arg(::getpid()));
    memoOut = std::make_unique<MemoWriter>(memoScratch, layout, blockSize);
    if (Status opened = memoOut->open(); !opened) return opened;
    unfinished.add(memoScratch);
  }

  QByteArray head = source.seek(0) ? source.read(header.headerSize) : QByteArray();
  if (head.size() != header.headerSize) return ioError(name, source.errorString());
  // dBASE II counts its records in 16 bits at byte 1, the others in 32 at byte 4.
  if (header.headerSize == 521 && header.version == 0x02)
    qToLittleEndian<quint16>(quint16(header.records), head.data() + 1);
  else
    qToLittleEndian<quint32>(quint32(header.records), head.data() + 4);
  if (table.write(head) != head.size()) return ioError(output.fileName(), table.errorString());

  const qint64 perChunk = std::max<qint64>(1, kChunkBytes / header.recordSize);
  qint64 wholeFrom = -1;
  auto closeRun = [&](qint64 upTo) {
    if (wholeFrom < 0) return;
    report.lines
        << (upTo - wholeFrom == 1
                ? QStringLiteral("record %1: recovered whole").arg(wholeFrom + 1)
                : QStringLiteral("records %1 to %2: recovered whole").arg(wholeFrom + 1).arg(upTo));
    wholeFrom = -1;
  };
  for (qint64 first = 0; first < header.records; first += perChunk) {
    const qint64 count = std::min(perChunk, header.records - first);
    if (!source.seek(header.headerSize + first * header.recordSize))
      return ioError(name, source.errorString());
    QByteArray chunk = source.read(count * header.recordSize);
    if (chunk.size() != count * header.recordSize) return ioError(name, source.errorString());
    for (qint64 i = 0; i < count; ++i) {
      char* record = chunk.data() + i * header.recordSize;
      const qint64 number = first + i;
      QStringList blanked;
      if (record[0] != ' ' && record[0] != '*') record[0] = ' ';
      for (const Field& field : header.fields) {
        if (memos && isMemoField(field, header.flavour)) {
          auto stored = decoder.storedMemo(field, record);
          QByteArray reference = blankOf(field, header.flavour);
          if (!stored) {
            blanked << QStringLiteral("%1 (%2)").arg(pages.decode(field.name),
                                                     stored.status().message());
          } else if (stored->has_value()) {
            auto block = memoOut->add(**stored, field.type);
            if (!block) return block.status();
            reference = memoReference(field, *block);
          }
          std::memcpy(record + field.offset, reference.constData(), size_t(field.length));
          continue;
        }
        const QVariant value = decoder.value(field, record);
        if (!isUnreadable(value)) continue;
        blanked << QStringLiteral("%1 (%2)").arg(pages.decode(field.name),
                                                 value.value<UnreadableValue>().reason);
        const QByteArray blank = blankOf(field, header.flavour);
        std::memcpy(record + field.offset, blank.constData(), size_t(field.length));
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
    }
    if (table.write(chunk) != chunk.size()) return ioError(output.fileName(), table.errorString());
  }
  closeRun(header.records);
  if (header.claimedRecords > header.records) {
    report.lost = header.claimedRecords - header.records;
    report.lines << QStringLiteral("records %1 to %2: lost, cut off the end of the file")
                        .arg(header.records + 1)
                        .arg(header.claimedRecords);
  }
  if (table.write("\x1A", 1) != 1 || !table.flush() || ::fsync(table.handle()) != 0)
    return ioError(output.fileName(), table.errorString());
  table.close();
  if (memoOut) {
    if (Status finished = memoOut->finish(); !finished) return finished;
  }

  // Into place only when it reads back sound and whole; a file that does
  // not exist is not removed, so every name a failure may leave is listed.
  unfinished.add(*target);
  if (memoOut) {
    unfinished.add(memoTarget);
    if (!QFile::rename(memoScratch, memoTarget))
      return ioError(QFileInfo(memoTarget).fileName(), QStringLiteral("it cannot be renamed"));
  }
  if (!QFile::rename(scratch, *target))
    return ioError(output.fileName(), QStringLiteral("it cannot be renamed"));
  const CheckReport checked = checkTable(*target, codePage);
  if (!checked.sound() || checked.records != header.records)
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
