#include "host/tables/dbase/dbase_check.h"

#include <QFile>
#include <QFileInfo>

#include "host/tables/dbase/dbase_file.h"

namespace host::dbase {

namespace {

// Findings past this many are counted, not listed.
constexpr int kListedFindings = 100;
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
  ForeignOpenOptions options;
  options.codePage = codePage;
  options.withDeleted = true;
  auto opened = DbaseFile::open(path, options);
  if (!opened) {
    report.unreadable = opened.status().message();
    return report;
  }
  DbaseFile& table = **opened;
  const Header& header = table.header();
  report.checked << report.table;
  report.readable = true;
  report.records = header.records;
  Checker checker(report);

  if (header.records < header.claimedRecords) {
    checker.find(QStringLiteral("its header claims %1 records, but the file holds %2 whole")
                     .arg(header.claimedRecords)
                     .arg(header.records));
  } else {
    // The end-of-file mark is optional (FoxPro's writers leave it out);
    // what follows one is the file system's padding, not records.
    QFile file(path);
    const qint64 end = header.headerSize + header.records * header.recordSize;
    const qint64 extra = file.size() - end;
    if (extra > 0 && file.open(QIODevice::ReadOnly) && file.seek(end) &&
        !file.read(1).startsWith(kEndOfFile))
      checker.find(QStringLiteral("%1 bytes follow its last record that its header does not count")
                       .arg(extra));
  }
  if (table.memo())
    report.checked << QFileInfo(table.memo()->path()).fileName();
  else if (!table.memoMissing().isEmpty())
    checker.find(table.memoMissing());

  const QString& memoMissing = table.memoMissing();
  for (qint64 record = 0; record < header.records; ++record) {
    auto bytes = table.recordBytes(record);
    if (!bytes) {
      checker.find(bytes.status().message());
      break;
    }
    const char* stored = *bytes;
    const qint64 number = record + 1;
    // Some writers mark a live record with NUL instead of a space.
    if (stored[0] != ' ' && stored[0] != '*' && stored[0] != '\0')
      checker.find(QStringLiteral("record %1 is marked neither live nor deleted (0x%2)")
                       .arg(number)
                       .arg(quint8(stored[0]), 2, 16, QLatin1Char('0')));
    for (const Field& field : header.fields) {
      const QVariant value = table.decoder().value(field, stored);
      if (!isUnreadable(value)) continue;
      // A missing memo file is one finding, not one a value.
      const QString reason = value.value<UnreadableValue>().reason;
      if (memoMissing.isEmpty() || reason != memoMissing)
        checker.find(QStringLiteral("record %1, field %2: %3")
                         .arg(number)
                         .arg(table.codePage().decode(field.name), reason));
    }
  }
  return report;
}

}  // namespace host::dbase
