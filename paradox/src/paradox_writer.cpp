#include "paradox/paradox_writer.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include "paradox/code_page.h"
#include "paradox/paradox_crypt.h"
#include "paradox/paradox_format.h"
#include "paradox/paradox_values.h"
#include "paradox/src/writer_parts.h"

namespace host::paradox {

namespace {

constexpr int kMaxFieldName = 25;
// The first bytes of a blob file's header block, as every tool writes them.
constexpr unsigned char kBlobHeaderStart[] = {0x00, 0x01, 0x00, 0x01, 0x00, 0x82, 0x73,
                                              0x02, 0x00, 0x29, 0x00, 0x00, 0x10, 0x00,
                                              0x10, 0x00, 0x10, 0x40, 0x00, 0x00, 0x08};

}  // namespace

using namespace writer;

quint8 versionOfLevel(const QString& level) {
  if (level == QLatin1String("3.0")) return 3;
  if (level == QLatin1String("3.5")) return 4;
  if (level == QLatin1String("4.x")) return 9;
  if (level == QLatin1String("5.x")) return 11;
  return kVersion7;
}

Status checkWritable(const TableDef& def, quint8 version) {
  if (versionName(version).isEmpty())
    return Status::error(
        Status::Code::Unsupported,
        QStringLiteral("%1 cannot be written at file version %2.").arg(def.name).arg(version));
  if (def.fields.isEmpty())
    return Status::error(Status::Code::Invalid, QStringLiteral("%1 has no fields.").arg(def.name));
  if (def.keyFields < 0 || def.keyFields > def.fields.size())
    return Status::error(Status::Code::Invalid,
                         QStringLiteral("%1 has more key fields than fields.").arg(def.name));
  QSet<QString> names;
  int recordSize = 0;
  for (int i = 0; i < def.fields.size(); ++i) {
    const FieldDef& f = def.fields[i];
    if (f.name.trimmed().isEmpty() || f.name.size() > kMaxFieldName)
      return Status::error(Status::Code::Invalid,
                           QStringLiteral("Field %1 needs a name of 1 to %2 characters.")
                               .arg(i + 1)
                               .arg(kMaxFieldName));
    if (names.contains(f.name.toLower()))
      return Status::error(Status::Code::Invalid,
                           QStringLiteral("The field name %1 is used twice.").arg(f.name));
    names.insert(f.name.toLower());
    if (i < def.keyFields && isKeptInBlobFile(f.type))
      return Status::error(Status::Code::Unsupported,
                           QStringLiteral("Field %1 (%2) cannot be part of the key.")
                               .arg(f.name, fieldTypeName(f.type)));
    if (firstVersionOf(f.type) > version)
      return Status::error(Status::Code::Unsupported,
                           QStringLiteral("Field %1 (%2) cannot be kept in a table of level %3.")
                               .arg(f.name, fieldTypeName(f.type), versionName(version)));
    auto size = sizeOf(f);
    if (!size) return size.status();
    recordSize += *size;
  }
  if (recordSize > largestBlockKb(version) * 1024 - kBlockHeaderSize)
    return Status::error(Status::Code::Unsupported,
                         QStringLiteral("The rows of %1 are too wide.").arg(def.name));
  return Status::ok();
}

Status TableWriter::Impl::writeBlock() {
  if (rowsInBlock == 0) return Status::ok();
  const int number = stats.fileBlocks + 1;
  putBlockHeader(block.data(), 0, number - 1, rowsInBlock, stats.recordSize);
  if (def.keyFields > 0)
    leaves.push_back({block.mid(kBlockHeaderSize, keySize), number, rowsInBlock});
  // A block is written once the next one exists, so that it can point to it.
  if (!pending.isEmpty()) {
    putLe16(pending.data(), quint16(number));
    if (Status s = writePending(); !s) return s;
  }
  pending = block;
  stats.fileBlocks = number;
  rowsInBlock = 0;
  block.fill('\0');
  return Status::ok();
}

Status TableWriter::Impl::writePending() {
  const int number = stats.fileBlocks;
  if (options.encryptionKey != 0)
    encryptTableBlock(pending.data(), stats.blockSize, options.encryptionKey, number);
  if (!table.seek(stats.headerSize + qint64(number - 1) * stats.blockSize) ||
      table.write(pending) != pending.size())
    return ioError(table);
  pending.clear();
  return Status::ok();
}

Status TableWriter::Impl::putBlob(const Layout& l, const QByteArray& value, char* field,
                                  const QString& name) {
  const int leader = l.size - kBlobPointerSize;
  const QByteArray bytes = l.type == FieldType::Graphic ? taggedGraphic(value) : value;
  const bool inRecord = putBlobLeader(l, bytes, field);
  if (inRecord) return Status::ok();
  char* pointer = field + leader;
  if (bytes.size() > 0x7FFFFFFF - kBlobBlockSize)
    return Status::error(Status::Code::TooLong,
                         QStringLiteral("The value for %1 is too long.").arg(name));
  const int blocks = int((9 + bytes.size() + kBlobBlockSize - 1) / kBlobBlockSize);
  if (blocks > 0xFFFF ||
      (qint64(blobBlocks) + blocks) * kBlobBlockSize > std::min(options.mostBlobBytes,
                                                                kMostBlobFileBytes)) {
    if (options.leaveOutBlobsPastLimit) {
      std::memset(field, 0, size_t(l.size));
      leftOut << name;
      return Status::ok();
    }
    return Status::error(Status::Code::TooLong,
                         QStringLiteral("The value for %1 would take the blob file of %2 past "
                                        "what it can hold (%3 bytes).")
                             .arg(name, def.name)
                             .arg(std::min(options.mostBlobBytes, kMostBlobFileBytes)));
  }
  QByteArray chunk(qsizetype(blocks) * kBlobBlockSize, '\0');
  chunk[0] = 2;
  putLe16(chunk.data() + 1, quint16(blocks));
  putLe32(chunk.data() + 3, quint32(bytes.size()));
  putLe16(chunk.data() + 7, 1);
  std::memcpy(chunk.data() + 9, bytes.constData(), size_t(bytes.size()));
  if (options.encryptionKey != 0)
    encryptBlobChunks(chunk.data(), int(chunk.size()), options.encryptionKey);
  const qint64 at = qint64(blobBlocks) * kBlobBlockSize;
  if (!blobs.seek(at) || blobs.write(chunk) != chunk.size()) return ioError(blobs);
  blobBlocks += blocks;
  putLe32(pointer, quint32(at) | 0xFF);
  putLe16(pointer + 8, 1);
  return Status::ok();
}

Result<QByteArray> TableWriter::Impl::encode(const QVariantList& row) {
  leftOut.clear();
  if (row.size() != int(layout.size()))
    return Status::error(Status::Code::Invalid,
                         QStringLiteral("A row of %1 has %2 values for %3 fields.")
                             .arg(def.name)
                             .arg(row.size())
                             .arg(layout.size()));
  QByteArray record(stats.recordSize, '\0');
  for (size_t i = 0; i < layout.size(); ++i) {
    const Layout& l = layout[i];
    const QVariant& v = row[int(i)];
    const QString& name = def.fields[int(i)].name;
    char* p = record.data() + l.offset;
    if (!v.isValid() || v.isNull()) {
      if (l.type == FieldType::AutoInc) {
        if (stats.autoIncrement == std::numeric_limits<qint32>::max())
          return Status::error(
              Status::Code::TooLong,
              QStringLiteral("%1 has no numbers left for %2.").arg(def.name, name));
        encodeLong(p, ++stats.autoIncrement);
      }
      continue;
    }
    if (isKeptInBlobFile(l.type)) {
      auto bytes = blobValueBytes(l.type, v, *codePage, name);
      if (!bytes) return bytes.status();
      if (bytes->isEmpty()) continue;
      const Status put = putBlob(l, *bytes, p, name);
      if (!put) return put;
      continue;
    }
    qint32 autoValue = 0;
    const Status put = encodeScalar(l, v, p, *codePage, name, autoValue);
    if (!put) return put;
    if (l.type == FieldType::AutoInc) stats.autoIncrement = qMax(stats.autoIncrement, autoValue);
  }
  return record;
}

TableWriter::TableWriter(std::unique_ptr<Impl> impl) : m(std::move(impl)) {}

TableWriter::~TableWriter() {
  if (m && !m->finished) m->removeFiles();
}

Result<std::unique_ptr<TableWriter>> TableWriter::create(const QString& path, const TableDef& def,
                                                         const WriteOptions& options) {
  const bool fromTemplateHeader = options.headerTemplate.size() >= 0x58;
  const quint8 version =
      fromTemplateHeader ? quint8(options.headerTemplate[0x39]) : options.version;
  const Status writable = checkWritable(def, version);
  if (!writable) return writable;
  if (QFileInfo::exists(path))
    return Status::error(Status::Code::Invalid, QStringLiteral("%1 exists already.").arg(path));
  auto impl = std::make_unique<Impl>();
  impl->path = path;
  impl->def = def;
  impl->options = options;
  impl->version = version;
  impl->fileType = fromTemplateHeader ? quint8(options.headerTemplate[0x04])
                                      : quint8(def.keyFields > 0 ? kKeyedTable : kUnkeyedTable);
  if (def.keyFields == 0 && impl->fileType == kKeyedTable) impl->fileType = kUnkeyedTable;
  if (def.keyFields > 0 && impl->fileType == kUnkeyedTable) impl->fileType = kKeyedTable;
  impl->codePage = std::make_unique<CodePage>(options.codePage);
  if (!impl->codePage->ok())
    return Status::error(Status::Code::Unsupported,
                         QStringLiteral("Code page %1 is not known here.").arg(options.codePage));
  for (const FieldDef& f : def.fields) {
    QChar missing;
    if (!impl->codePage->encodeExactly(f.name, &missing))
      return lacks(*impl->codePage, f.name, missing);
  }
  int offset = 0;
  for (int i = 0; i < def.fields.size(); ++i) {
    const FieldDef& f = def.fields[i];
    const int size = sizeOf(f).value();
    impl->layout.push_back(
        {codeOf(f.type), size, f.type == FieldType::Bcd ? f.width : 0, offset, f.type});
    offset += size;
    if (i < def.keyFields) impl->keySize += size;
    impl->hasBlobs = impl->hasBlobs || isKeptInBlobFile(f.type);
  }
  Header& s = impl->stats;
  s.recordSize = offset;
  const int templateKb = fromTemplateHeader ? quint8(options.headerTemplate[0x05]) : 0;
  const int firstKb = templateKb > 0     ? templateKb
                      : options.blockKb > 0 ? std::min(options.blockKb, largestBlockKb(version))
                                            : (hasDataHeader(version) ? 4 : 2);
  s.blockSize = blockKbFor(offset, firstKb) * 1024;
  impl->perBlock = (s.blockSize - kBlockHeaderSize) / offset;
  const int needed = impl->neededHeaderSize();
  const int templateSize = fromTemplateHeader ? le16(options.headerTemplate.constData() + 2) : 0;
  s.headerSize = needed <= templateSize ? templateSize : (needed / kHeaderUnit + 1) * kHeaderUnit;
  if (fromTemplateHeader) s.autoIncrement = qint32(le32(options.headerTemplate.constData() + 0x49));
  impl->block = QByteArray(s.blockSize, '\0');

  const QFileInfo info(path);
  const QString base = info.absolutePath() + QLatin1Char('/') + info.completeBaseName();
  const bool upper = info.suffix() == info.suffix().toUpper();
  impl->blobPath = !options.blobPath.isEmpty()
                       ? options.blobPath
                       : base + (upper ? QStringLiteral(".MB") : QStringLiteral(".mb"));
  impl->indexPath = !options.indexPath.isEmpty()
                        ? options.indexPath
                        : base + (upper ? QStringLiteral(".PX") : QStringLiteral(".px"));

  impl->table.setFileName(path);
  if (!impl->table.open(QIODevice::ReadWrite | QIODevice::NewOnly | QIODevice::Unbuffered))
    return impl->ioError(impl->table);
  if (impl->table.write(impl->tableHeader()) != s.headerSize) {
    const Status error = impl->ioError(impl->table);
    impl->removeFiles();
    return error;
  }
  if (impl->hasBlobs) {
    impl->blobs.setFileName(impl->blobPath);
    QByteArray head(kBlobBlockSize, '\0');
    std::memcpy(head.data(), kBlobHeaderStart, sizeof kBlobHeaderStart);
    if (!impl->blobs.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered) ||
        impl->blobs.write(head) != head.size()) {
      const Status error = impl->ioError(impl->blobs);
      impl->removeFiles();
      return error;
    }
    impl->blobBlocks = 1;
  }
  return std::unique_ptr<TableWriter>(new TableWriter(std::move(impl)));
}

Status TableWriter::numberAutoIncrements(QVariantList& row) {
  for (int i = 0; i < row.size() && i < m->def.fields.size(); ++i) {
    if (m->def.fields[i].type != FieldType::AutoInc) continue;
    QVariant& value = row[i];
    if (value.isValid() && !value.isNull()) {
      m->stats.autoIncrement = qMax(m->stats.autoIncrement, qint32(value.toInt()));
      continue;
    }
    if (m->stats.autoIncrement == std::numeric_limits<qint32>::max())
      return Status::error(
          Status::Code::TooLong,
          QStringLiteral("%1 has no numbers left for %2.").arg(m->def.name, m->def.fields[i].name));
    value = ++m->stats.autoIncrement;
  }
  return Status::ok();
}

Status TableWriter::append(const QVariantList& row) {
  if (m->finished)
    return Status::error(Status::Code::Invalid, QStringLiteral("%1 is finished.").arg(m->def.name));
  const qint32 autoBefore = m->stats.autoIncrement;
  const int blobBlocksBefore = m->blobBlocks;
  auto record = m->encode(row);
  if (!record) {
    m->stats.autoIncrement = autoBefore;
    m->blobBlocks = blobBlocksBefore;
    return record.status();
  }
  return m->put(record->constData());
}

Status TableWriter::appendStored(const char* record) {
  if (m->finished || m->hasBlobs)
    return Status::error(Status::Code::Invalid,
                         QStringLiteral("%1 takes no stored record.").arg(m->def.name));
  char* slot = m->block.data() + kBlockHeaderSize + m->rowsInBlock * m->stats.recordSize;
  std::memcpy(slot, record, size_t(m->stats.recordSize));
  qint32 autoIncrement = m->stats.autoIncrement;
  for (size_t i = 0; i < m->layout.size(); ++i) {
    const writer::Layout& l = m->layout[i];
    char* p = slot + l.offset;
    if (l.code == kAlpha) {
      std::fill(std::find(p, p + l.size, '\0'), p + l.size, '\0');
    } else if (l.type == FieldType::AutoInc) {
      const auto value = decodeLong(p);
      if (!value)
        return Status::error(Status::Code::Invalid,
                             QStringLiteral("A stored record of %1 leaves %2 blank.")
                                 .arg(m->def.name, m->def.fields[qsizetype(i)].name));
      autoIncrement = qMax(autoIncrement, *value);
    }
  }
  if (Status put = m->put(slot); !put) return put;
  m->stats.autoIncrement = autoIncrement;
  return Status::ok();
}

Status TableWriter::Impl::put(const char* record) {
  if (def.keyFields > 0) {
    if (stats.records > 0) {
      const int order = options.keyOrder
                            ? options.keyOrder(QByteArray::fromRawData(record, keySize), lastKey)
                            : std::memcmp(record, lastKey.constData(), size_t(keySize));
      if (order == 0)
        return Status::error(Status::Code::KeyViolation,
                             QStringLiteral("%1 already holds a row with this key.").arg(def.name));
      if (order < 0)
        return Status::error(Status::Code::Invalid,
                             QStringLiteral("Rows of %1 must come in key order.").arg(def.name));
    }
    lastKey.resize(keySize);
    std::memcpy(lastKey.data(), record, size_t(keySize));
  }
  if (stats.fileBlocks >= 0xFFFF - 1 && rowsInBlock == 0)
    return Status::error(Status::Code::TooLong, QStringLiteral("%1 is full.").arg(def.name));
  char* slot = block.data() + kBlockHeaderSize + rowsInBlock * stats.recordSize;
  if (slot != record) std::memcpy(slot, record, size_t(stats.recordSize));
  ++rowsInBlock;
  ++stats.records;
  if (rowsInBlock == perBlock) return writeBlock();
  return Status::ok();
}

int TableWriter::blockOfLastRow() const {
  // A full block is written at once, so the last row is in the last block
  // written when none is being filled.
  return m->rowsInBlock == 0 ? m->stats.fileBlocks : m->stats.fileBlocks + 1;
}

QByteArray TableWriter::keyOfLastRow() const { return m->lastKey; }

const QStringList& TableWriter::leftOutOfLastRow() const { return m->leftOut; }

Status TableWriter::finish() {
  if (m->finished) return Status::ok();
  Status s = m->writeBlock();
  if (s && !m->pending.isEmpty()) s = m->writePending();
  if (s && m->def.keyFields > 0) s = m->writeIndex();
  if (s) {
    if (!m->table.seek(0) || m->table.write(m->tableHeader()) != m->stats.headerSize ||
        !m->table.flush())
      s = m->ioError(m->table);
  }
  if (s && m->hasBlobs && !m->blobs.flush()) s = m->ioError(m->blobs);
  if (!s) {
    m->removeFiles();
    return s;
  }
  m->table.close();
  m->blobs.close();
  m->finished = true;
  return Status::ok();
}

Status writeTable(const QString& path, const TableDef& def, const QList<QVariantList>& rows,
                  const WriteOptions& options) {
  auto writer = TableWriter::create(path, def, options);
  if (!writer) return writer.status();
  std::vector<int> order(size_t(rows.size()));
  for (int i = 0; i < rows.size(); ++i) order[size_t(i)] = i;
  if (def.keyFields > 0) {
    // Sorted by the stored keys as the sort order has them, which is the
    // order the index keeps.
    std::vector<QByteArray> keys(size_t(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
      auto key = storedKey(def, rows[i], def.keyFields, options.codePage);
      if (!key) return key.status();
      keys[size_t(i)] = std::move(*key);
    }
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      return options.keyOrder ? options.keyOrder(keys[size_t(a)], keys[size_t(b)]) < 0
                              : keys[size_t(a)] < keys[size_t(b)];
    });
  }
  for (int i : order) {
    const Status s = (*writer)->append(rows[i]);
    if (!s) return s;
  }
  return (*writer)->finish();
}

}  // namespace host::paradox
