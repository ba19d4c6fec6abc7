#include "host/tables/dbase/dbase_check.h"

#include <QFile>
#include <QFileInfo>

#include "host/tables/dbase/dbase_code_page.h"
#include "host/tables/dbase/dbase_header.h"
#include "host/tables/dbase/dbase_memo.h"
#include "host/tables/dbase/dbase_values.h"
#include "paradox/code_page.h"
#include "paradox/foreign_table.h"

namespace host::dbase {

namespace {

// Findings past this many are counted, not listed.
constexpr int kListedFindings = 100;
constexpr qint64 kChunkBytes = 1 << 16;
constexpr char kEndOfFile = '\x1A';

class Checker {
 public:
  explicit Checker(CheckReport& report) : m_report(report) {}
  void find(const QString& text) {
    ++m_report.findingCount;
    if (m_report.findings.size() < kListedFindings)
      m_report.findings << QStringLiteral("%1: %2").arg(m_report.table, text);
  }

 private:
  CheckReport& m_report;
};

}  // namespace

QString CheckReport::summary() const {
  if (!readable) return QStringLiteral("%1: not readable: %2").arg(table, unreadable);
  const QString files = checked.size() == 1
                            ? QStringLiteral("1 file checked")
                            : QStringLiteral("%1 files checked").arg(checked.size());
  const QString records_ =
      records == 1 ? QStringLiteral("1 record") : QStringLiteral("%1 records").arg(records);
  const QString verdict = findingCount == 0   ? QStringLiteral("sound")
                          : findingCount == 1 ? QStringLiteral("1 finding")
                                              : QStringLiteral("%1 findings").arg(findingCount);
  return QStringLiteral("%1: %2, %3: %4").arg(table, records_, files, verdict);
}

CheckReport checkTable(const QString& path, int codePage) {
  CheckReport report;
  report.table = QFileInfo(path).fileName();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    report.unreadable = file.errorString();
    return report;
  }
  report.checked << report.table;
  auto read = readHeader(file.read(kMaxHeaderSize), file.size(), report.table);
  if (!read) {
    report.unreadable = read.status().message();
    return report;
  }
  const Header& header = *read;
  report.readable = true;
  report.records = header.records;
  Checker checker(report);

  const qint64 end = header.headerSize + header.records * header.recordSize;
  if (header.records < header.claimedRecords) {
    checker.find(QStringLiteral("its header claims %1 records, but the file holds %2 whole")
                     .arg(header.claimedRecords)
                     .arg(header.records));
  } else {
    // The end-of-file mark is optional (FoxPro's writers leave it out);
    // what follows one is the file system's padding, not records.
    file.seek(end);
    const qint64 extra = file.size() - end;
    if (extra > 0 && !file.read(1).startsWith(kEndOfFile))
      checker.find(QStringLiteral("%1 bytes follow its last record that its header does not count")
                       .arg(extra));
  }

  if (codePage == 0) codePage = codePageOfLanguageDriver(header.languageDriver);
  if (codePage == 0) codePage = codePageOfCpgFile(path);
  const paradox::CodePage pages(codePage ? codePage : 437);
  std::unique_ptr<MemoFile> memo;
  QString memoMissing;
  if (hasMemoFields(header)) {
    auto opened = MemoFile::open(path, header);
    if (opened) {
      memo = std::move(opened.value());
      report.checked << QFileInfo(memo->path()).fileName();
    } else {
      memoMissing = opened.status().message();
      checker.find(memoMissing);
    }
  }
  const RecordDecoder decoder(header, pages, memo.get(), memoMissing);
  const qint64 perChunk = std::max<qint64>(1, kChunkBytes / header.recordSize);
  for (qint64 first = 0; first < header.records; first += perChunk) {
    const qint64 count = std::min(perChunk, header.records - first);
    file.seek(header.headerSize + first * header.recordSize);
    const QByteArray chunk = file.read(count * header.recordSize);
    if (chunk.size() != count * header.recordSize) {
      checker.find(
          QStringLiteral("record %1 cannot be read: %2").arg(first + 1).arg(file.errorString()));
      break;
    }
    for (qint64 i = 0; i < count; ++i) {
      const char* record = chunk.constData() + i * header.recordSize;
      const qint64 number = first + i + 1;
      // Some writers mark a live record with NUL instead of a space.
      if (record[0] != ' ' && record[0] != '*' && record[0] != '\0')
        checker.find(QStringLiteral("record %1 is marked neither live nor deleted (0x%2)")
                         .arg(number)
                         .arg(quint8(record[0]), 2, 16, QLatin1Char('0')));
      for (const Field& field : header.fields) {
        const QVariant value = decoder.value(field, record);
        // A missing memo file is one finding, not one a value.
        if (!isUnreadable(value)) continue;
        const QString reason = value.value<UnreadableValue>().reason;
        if (reason != memoMissing || memoMissing.isEmpty())
          checker.find(QStringLiteral("record %1, field %2: %3")
                           .arg(number)
                           .arg(pages.decode(field.name), reason));
      }
    }
  }
  return report;
}

}  // namespace host::dbase
