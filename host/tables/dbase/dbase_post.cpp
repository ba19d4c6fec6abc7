#include "host/tables/dbase/dbase_post.h"

#include <QDate>
#include <QFileInfo>
#include <QtEndian>

#include "host/tables/dbase/dbase_encode.h"
#include "host/tables/dbase/dbase_file.h"
#include "paradox/block_journal.h"
#include "paradox/companion_file.h"
#include "paradox/post_lock.h"

namespace host::dbase {

namespace {

constexpr int kDbase2HeaderSize = 521;

// The index files dBASE, FoxPro and Clipper keep beside a table.
const char* const kIndexExtensions[] = {"MDX", "CDX", "NDX", "NTX"};

QString valuesText(const QVariantList& values) {
  QStringList texts;
  for (const QVariant& value : values) texts << (value.isValid() ? value.toString() : QString());
  return texts.join(QStringLiteral(", "));
}

// New memo values, appended after the memo file's last block.
class MemoAppender {
 public:
  explicit MemoAppender(const MemoFile& memo)
      : m_memo(memo), m_next(memo.nextFree()), m_first(m_next) {}

  Result<quint32> append(const QByteArray& value, char fieldType) {
    if (m_memo.layout() == MemoLayout::Terminated && value.contains('\x1A'))
      return Status::error(Status::Code::Invalid,
                           QStringLiteral("a memo of this table cannot hold the character 0x1A"));
    const QByteArray blocks = memoBlocks(m_memo.layout(), m_memo.blockSize(), value, fieldType);
    const quint32 block = m_next;
    m_writes.append({m_memo.path(), qint64(block) * m_memo.blockSize(), blocks});
    m_next += quint32(blocks.size() / m_memo.blockSize());
    return block;
  }

  // The values' blocks and the header's next free block.
  QList<paradox::BlockWrite> writes() const {
    if (m_next == m_first) return {};
    QByteArray next(4, '\0');
    if (m_memo.layout() == MemoLayout::Typed)
      qToBigEndian<quint32>(m_next, next.data());
    else
      qToLittleEndian<quint32>(m_next, next.data());
    return m_writes + QList<paradox::BlockWrite>{{m_memo.path(), 0, next}};
  }

 private:
  const MemoFile& m_memo;
  quint32 m_next;
  quint32 m_first;
  QList<paradox::BlockWrite> m_writes;
};

void setNullFlag(QByteArray& record, const Header& header, int bit, bool null) {
  if (bit < 0 || header.nullFlagsOffset < 0) return;
  char& flags = record[header.nullFlagsOffset + bit / 8];
  const char mask = char(1 << (bit % 8));
  flags = null ? char(flags | mask) : char(flags & ~mask);
}

// The record `values` make of `record` (the old one, or a blank one).
Result<QByteArray> recordWith(DbaseFile& table, QByteArray record, const QVariantList& values,
                              bool inserting, MemoAppender* memo) {
  const Header& header = table.header();
  for (int i = 0; i < header.fields.size(); ++i) {
    const Field& field = header.fields[i];
    const QVariant& value = values[i];
    const bool null = !value.isValid() || value.isNull() ||
                      (value.metaType().id() == QMetaType::QString && value.toString().isEmpty());
    // What the row keeps keeps its stored bytes.
    if (!inserting && table.decoder().value(field, record.constData()) == value) continue;
    setNullFlag(record, header, field.nullBit, null);
    if (!isMemoField(field, header.flavour)) {
      auto bytes = encodeValue(field, header.flavour, value, table.codePage());
      if (!bytes) return bytes.status();
      record.replace(field.offset, field.length, *bytes);
      continue;
    }
    QByteArray reference = blankValue(field, header.flavour);
    if (!null) {
      QChar missing;
      const auto text = table.codePage().encodeExactly(value.toString(), &missing);
      if (!text)
        return Status::error(Status::Code::Invalid, QStringLiteral("%1: code page %2 has no \"%3\"")
                                                        .arg(table.codePage().decode(field.name))
                                                        .arg(table.codePage().number())
                                                        .arg(missing));
      auto block = memo->append(*text, field.type);
      if (!block) return block.status();
      reference = memoReference(field, *block);
    }
    record.replace(field.offset, field.length, reference);
  }
  return record;
}

QByteArray blankRecord(const Header& header) {
  QByteArray record(header.recordSize, ' ');
  for (const Field& field : header.fields)
    record.replace(field.offset, field.length, blankValue(field, header.flavour));
  if (header.nullFlagsOffset >= 0)
    record.replace(header.nullFlagsOffset, header.nullFlagsLength,
                   QByteArray(header.nullFlagsLength, '\0'));
  return record;
}

// Why `table`, opened from `path`, cannot be edited here; empty when it can.
QString whyNotEditable(const QString& path, const DbaseFile& table) {
  for (const char* extension : kIndexExtensions) {
    const QString index = paradox::companionFile(path, QLatin1String(extension));
    if (!index.isEmpty())
      return QStringLiteral(
                 "its index file %1 would be left out of date, and Vardeck does not "
                 "keep dBASE indexes")
          .arg(QFileInfo(index).fileName());
  }
  const Header& header = table.header();
  if (header.hasIndex)
    return QStringLiteral("its header names a production index, which would be left out of date");
  if (header.records < header.claimedRecords)
    return QStringLiteral("it holds fewer records than its header claims; repair it first");
  if (!table.memoMissing().isEmpty()) return table.memoMissing();
  if (header.headerSize == kDbase2HeaderSize && header.version == 0x02)
    return QStringLiteral("dBASE II tables are only read here");
  return whyFieldsNotWritable(header, table.codePage());
}

}  // namespace

QString whyNotEditable(const QString& path, const ForeignOpenOptions& options) {
  ForeignOpenOptions readOptions = options;
  readOptions.withDeleted = false;
  auto opened = DbaseFile::open(path, readOptions);
  if (!opened) return opened.status().message();
  return whyNotEditable(path, **opened);
}

Status postChange(const QString& path, const ForeignOpenOptions& options,
                  const paradox::RowChange& change) {
  const QString name = QFileInfo(path).fileName();
  const paradox::PostLock lock(path);
  if (!lock.held())
    return Status::error(Status::Code::IoError,
                         QStringLiteral("%1 cannot be locked for the post.").arg(name));
  if (auto undone = paradox::undoInterruptedWrite(path); !undone) return undone.status();
  ForeignOpenOptions readOptions = options;
  readOptions.withDeleted = false;
  auto opened = DbaseFile::open(path, readOptions);
  if (!opened) return opened.status();
  DbaseFile& table = **opened;
  if (const QString why = whyNotEditable(path, table); !why.isEmpty())
    return Status::error(Status::Code::Refused,
                         QStringLiteral("%1 cannot be changed here: %2.").arg(name, why));
  const Header& header = table.header();
  const bool inserting = change.kind == paradox::RowChange::Kind::Insert;

  QByteArray old;
  qint64 record = header.records;
  if (!inserting) {
    if (change.row < 0 || change.row >= table.rowCount())
      return Status::error(Status::Code::Invalid,
                           QStringLiteral("%1 has no row %2.").arg(name).arg(change.row + 1));
    if (!change.expected.isEmpty()) {
      auto now = table.row(change.row);
      if (!now) return now.status();
      if (*now != change.expected)
        return Status::error(Status::Code::Refused,
                             QStringLiteral("The row was changed by another user. It now holds: %1")
                                 .arg(valuesText(*now)));
    }
    record = table.recordOfRow(change.row);
    auto bytes = table.recordBytes(record);
    if (!bytes) return bytes.status();
    old = QByteArray(*bytes, header.recordSize);
  }
  const qint64 at = header.headerSize + record * header.recordSize;

  QList<paradox::BlockWrite> writes;
  std::optional<MemoAppender> memo;
  if (table.memo()) memo.emplace(*table.memo());
  if (change.kind == paradox::RowChange::Kind::Delete) {
    writes.append({path, at, QByteArray("*")});
  } else {
    if (change.values.size() != header.fields.size())
      return Status::error(Status::Code::Invalid, QStringLiteral("%1 has %2 fields, not %3.")
                                                      .arg(name)
                                                      .arg(header.fields.size())
                                                      .arg(change.values.size()));
    auto fresh = recordWith(table, inserting ? blankRecord(header) : old, change.values, inserting,
                            memo ? &*memo : nullptr);
    if (!fresh) return fresh.status();
    if (inserting) {
      writes.append({path, at, *fresh + '\x1A'});
      QByteArray count(4, '\0');
      qToLittleEndian<quint32>(quint32(header.records + 1), count.data());
      writes.append({path, 4, count});
    } else {
      writes.append({path, at, *fresh});
    }
  }
  // The date of the last change, as every dBASE writer keeps it.
  const QDate today = QDate::currentDate();
  QByteArray date(3, '\0');
  date[0] = char(today.year() - 1900);
  date[1] = char(today.month());
  date[2] = char(today.day());
  writes.append({path, 1, date});
  if (memo) writes += memo->writes();

  const qint64 rows = table.rowCount() + (inserting ? 1 : 0) -
                      (change.kind == paradox::RowChange::Kind::Delete ? 1 : 0);
  const qint64 changedRow = inserting ? rows - 1 : change.row;
  auto readsBack = [&]() -> Status {
    auto after = DbaseFile::open(path, readOptions);
    if (!after) return after.status();
    if ((*after)->rowCount() != rows)
      return Status::error(
          Status::Code::Damaged,
          QStringLiteral("%1 did not read back with %2 rows.").arg(name).arg(rows));
    if (change.kind == paradox::RowChange::Kind::Delete) return Status::ok();
    auto row = (*after)->row(changedRow);
    if (!row) return row.status();
    for (const QVariant& value : *row) {
      if (isUnreadable(value))
        return Status::error(Status::Code::Damaged,
                             QStringLiteral("%1 did not read back: %2")
                                 .arg(name, value.value<UnreadableValue>().reason));
    }
    return Status::ok();
  };
  return paradox::writeInPlace(path, writes, readsBack);
}

}  // namespace host::dbase
