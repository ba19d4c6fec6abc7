#include "host/tables/dbase/dbase_file.h"

#include <QFileInfo>
#include <algorithm>

#include "host/tables/dbase/dbase_code_page.h"
#include "paradox/code_page_guess.h"
#include "paradox/code_page_names.h"

namespace host::dbase {

namespace {

// Records are read this many bytes at a time, so a scan costs one read a
// chunk, not one a record.
constexpr qint64 kChunkBytes = 1 << 16;
constexpr char kDeletedMark = '*';

QString versionName(const Header& header) {
  switch (header.flavour) {
    case Flavour::VisualFoxPro:
      return QStringLiteral("Visual FoxPro");
    case Flavour::FoxPro:
      return header.version == 0xFB ? QStringLiteral("FoxBase") : QStringLiteral("FoxPro 2");
    case Flavour::Dbase7:
      return QStringLiteral("7");
    case Flavour::Dbase:
      break;
  }
  switch (header.version) {
    case 0x02:
      return header.headerSize == 521 ? QStringLiteral("II") : QStringLiteral("FoxBase");
    case 0x03:
    case 0x83:
      return QStringLiteral("III");
    case 0x05:
      return QStringLiteral("5");
    default:
      return QStringLiteral("IV");
  }
}

// The field names and the text fields of the first records, to tell the
// code page of a table that names none.
QByteArray textSample(QFile& file, const Header& header) {
  QByteArray sample;
  for (const Field& field : header.fields) sample += field.name + ' ';
  const qint64 records =
      std::min<qint64>(header.records, std::max(1, int(kChunkBytes / header.recordSize)));
  file.seek(header.headerSize);
  const QByteArray chunk = file.read(records * header.recordSize);
  for (qint64 at = 0; at + header.recordSize <= chunk.size(); at += header.recordSize) {
    for (const Field& field : header.fields) {
      if (field.type == 'C' && !field.binary)
        sample += chunk.mid(at + field.offset, field.length).trimmed() + ' ';
    }
  }
  return sample;
}

}  // namespace

DbaseFile::DbaseFile(const QString& path, Header header, int codePage, bool withDeleted)
    : m_name(QFileInfo(path).fileName()),
      m_file(path),
      m_header(std::move(header)),
      m_codePage(codePage),
      m_withDeleted(withDeleted) {}

Result<std::unique_ptr<DbaseFile>> DbaseFile::open(const QString& path,
                                                   const ForeignOpenOptions& options) {
  const QString name = QFileInfo(path).fileName();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return Status::error(Status::Code::IoError,
                         QStringLiteral("%1 cannot be read: %2").arg(name, file.errorString()));
  auto header = readHeader(file.read(kMaxHeaderSize), file.size(), name);
  if (!header) return header.status();
  int codePage = options.codePage;
  if (codePage == 0) codePage = codePageOfLanguageDriver(header->languageDriver);
  if (codePage == 0) codePage = codePageOfCpgFile(path);
  QString guessed;
  if (codePage == 0) {
    // Nothing names one: the text tells, UTF-8 by its sequences, another by
    // how it reads, else what tables of the time were mostly written in
    // (DOS's 437, Visual FoxPro's 1252 on Windows).
    const QByteArray sample = textSample(file, *header);
    const int usual = header->flavour == Flavour::VisualFoxPro ? 1252 : 437;
    codePage = codePageOfUtf8Text(sample);
    if (codePage == 0) codePage = paradox::betterCodePage(sample, usual).value_or(usual);
    const bool pastAscii =
        std::any_of(sample.begin(), sample.end(), [](char c) { return quint8(c) >= 0x80; });
    if (pastAscii && header->languageDriver != 0)
      guessed = QStringLiteral("Text read as %1: the header's language driver 0x%2 names no "
                               "code page known here.")
                    .arg(paradox::codePageLabel(codePage))
                    .arg(header->languageDriver, 2, 16, QLatin1Char('0'));
    else if (pastAscii)
      guessed = QStringLiteral("Text read as %1: the header names none.")
                    .arg(paradox::codePageLabel(codePage));
  }
  std::unique_ptr<DbaseFile> table(
      new DbaseFile(path, std::move(header.value()), codePage, options.withDeleted));
  table->m_info.notice = guessed;
  if (Status loaded = table->load(); !loaded) return loaded;
  return table;
}

Status DbaseFile::load() {
  if (!m_file.open(QIODevice::ReadOnly))
    return Status::error(Status::Code::IoError,
                         QStringLiteral("%1 cannot be read: %2").arg(m_name, m_file.errorString()));
  QStringList notices;
  if (!m_info.notice.isEmpty()) notices << m_info.notice;
  if (m_header.records < m_header.claimedRecords)
    notices << QStringLiteral(
                   "The file holds whole records for %1 of the %2 its header "
                   "claims; only those are read.")
                   .arg(m_header.records)
                   .arg(m_header.claimedRecords);
  if (hasMemoFields(m_header)) {
    auto memo = MemoFile::open(m_file.fileName(), m_header);
    if (memo) {
      m_memo = std::move(memo.value());
    } else {
      m_memoMissing = memo.status().message();
      notices << QStringLiteral("Memo values cannot be read: %1.").arg(m_memoMissing);
    }
  }
  m_decoder.emplace(m_header, m_codePage, m_memo.get(), m_memoMissing);

  m_definition.name = m_name;
  for (const Field& field : m_header.fields)
    m_definition.fields.append(fieldDefOf(field, m_header.flavour, m_codePage));
  // Shown, deleted records need no list of their own: every record is a row.
  if (!m_withDeleted) {
    if (Status found = findDeleted(); !found) return found;
  }
  if (m_withDeleted) {
    const QString name = m_definition.indexOf(QStringLiteral("Deleted")) < 0
                             ? QStringLiteral("Deleted")
                             : QStringLiteral("_Deleted");
    m_definition.fields.append({name, FieldType::Logical, 0});
  } else if (!m_deleted.empty()) {
    notices << QStringLiteral("Records marked deleted, not shown: %1.").arg(m_deleted.size());
  }

  m_info.format = QStringLiteral("dBASE");
  m_info.version = versionName(m_header);
  m_info.codePage = codePageOfLanguageDriver(m_header.languageDriver);
  m_info.textCodePage = m_codePage.number();
  m_info.rows = m_withDeleted ? m_header.records : m_header.records - qint64(m_deleted.size());
  m_info.notice = notices.join(QLatin1Char(' '));
  return Status::ok();
}

Result<QVariantList> DbaseFile::row(qint64 index) {
  if (index < 0 || index >= m_info.rows)
    return Status::error(Status::Code::Invalid,
                         QStringLiteral("%1 has no row %2.").arg(m_name).arg(index + 1));
  const qint64 record = recordOfRow(index);
  auto bytes = recordBytes(record);
  if (!bytes) return bytes.status();
  const char* data = *bytes;
  QVariantList values;
  values.reserve(m_definition.fields.size());
  for (const Field& field : m_header.fields) values << m_decoder->value(field, data);
  if (m_withDeleted) values << QVariant(data[0] == kDeletedMark);
  return values;
}

Status DbaseFile::findDeleted() {
  for (qint64 record = 0; record < m_header.records;) {
    auto bytes = recordBytes(record);
    if (!bytes) return bytes.status();
    const qint64 end = std::min(m_chunkFirst + m_chunkRecords, m_header.records);
    for (; record < end; ++record) {
      if (m_chunk[(record - m_chunkFirst) * m_header.recordSize] == kDeletedMark)
        m_deleted.push_back(record);
    }
  }
  return Status::ok();
}

qint64 DbaseFile::recordOfRow(qint64 row) const {
  if (m_withDeleted) return row;
  // Before the k-th deleted record lie m_deleted[k] - k live ones.
  qint64 low = 0, high = qint64(m_deleted.size());
  while (low < high) {
    const qint64 middle = (low + high) / 2;
    if (m_deleted[middle] - middle <= row)
      low = middle + 1;
    else
      high = middle;
  }
  return row + low;
}

Result<const char*> DbaseFile::recordBytes(qint64 record) {
  if (record < m_chunkFirst || record >= m_chunkFirst + m_chunkRecords) {
    const qint64 perChunk = std::max<qint64>(1, kChunkBytes / m_header.recordSize);
    m_chunkFirst = record;
    m_chunkRecords = std::min(perChunk, m_header.records - record);
    m_file.seek(m_header.headerSize + record * m_header.recordSize);
    m_chunk = m_file.read(m_chunkRecords * m_header.recordSize);
    if (m_chunk.size() != m_chunkRecords * m_header.recordSize) {
      m_chunkRecords = 0;
      return Status::error(Status::Code::IoError,
                           QStringLiteral("%1 cannot be read at record %2: %3")
                               .arg(m_name)
                               .arg(record + 1)
                               .arg(m_file.errorString()));
    }
  }
  return m_chunk.constData() + (record - m_chunkFirst) * m_header.recordSize;
}

}  // namespace host::dbase
