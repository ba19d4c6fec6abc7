#include "paradox/paradox_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include "paradox/block_chain.h"
#include "paradox/code_page.h"
#include "paradox/paradox_crypt.h"
#include "paradox/paradox_format.h"
#include "paradox/paradox_values.h"
#include "paradox/src/writer_parts.h"
#include "paradox/src/zero_byte.h"

namespace host::paradox {

namespace {

constexpr int kMaxFieldName = 25;
// What the writer gathers before it writes: large enough that a big table
// goes out in few calls, small enough to stay beside any other work.
constexpr int kRunBytes = 1 << 20;
// The first bytes of a blob file's header block, as every tool writes them.
constexpr unsigned char kBlobHeaderStart[] = {0x00, 0x01, 0x00, 0x01, 0x00, 0x82, 0x73,
                                              0x02, 0x00, 0x29, 0x00, 0x00, 0x10, 0x00,
                                              0x10, 0x00, 0x10, 0x40, 0x00, 0x00, 0x08};

// Zeroes what lies past the end of the text in an Alpha field, eight bytes
// at a time: a copied record is mostly its text fields.
void zeroPastText(char* p, int size) {
  int i = 0;
  for (; i + 8 <= size; i += 8) {
    const quint64 w = qFromLittleEndian<quint64>(p + i);
    const quint64 text = bytesBeforeZero(w);
    if (text == ~quint64(0)) continue;
    qToLittleEndian(w & text, p + i);
    std::fill(p + i + 8, p + size, '\0');
    return;
  }
  for (; i < size; ++i) {
    if (p[i] == '\0') {
      std::fill(p + i, p + size, '\0');
      return;
    }
  }
}

// memcmp's order, eight bytes at a time: a key is mostly a few bytes, for
// which the library's call costs more than the comparison.
int compareStored(const char* a, const char* b, int size) {
  int i = 0;
  for (; i + 8 <= size; i += 8) {
    const quint64 x = qFromBigEndian<quint64>(a + i);
    const quint64 y = qFromBigEndian<quint64>(b + i);
    if (x != y) return x < y ? -1 : 1;
  }
  for (; i < size; ++i) {
    if (a[i] != b[i]) return quint8(a[i]) < quint8(b[i]) ? -1 : 1;
  }
  return 0;
}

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
  char* block = filling();
  BlockChain::putHead(block, 0, number - 1, rowsInBlock, stats.recordSize);
  // What follows its last record is zero; the rest the header and records hold.
  const int used = kBlockHeaderSize + rowsInBlock * stats.recordSize;
  std::memset(block + used, 0, size_t(stats.blockSize - used));
  if (def.keyFields > 0)
    leaves.push_back({QByteArray(block + kBlockHeaderSize, keySize), number, rowsInBlock});
  if (runFull > 0) BlockChain::setNext(block - stats.blockSize, number);
  ++runFull;
  stats.fileBlocks = number;
  rowsInBlock = 0;
  if (runFull == runBlocks) {
    if (Status s = writeRun(runFull - 1); !s) return s;
    std::memmove(run.data(), filling() - stats.blockSize, size_t(stats.blockSize));
    runFull = 1;
  }
  return Status::ok();
}

Status TableWriter::Impl::writeRun(int count) {
  if (count == 0) return Status::ok();
  const int first = stats.fileBlocks - runFull + 1;
  if (options.encryptionKey != 0) {
    for (int i = 0; i < count; ++i)
      encryptTableBlock(run.data() + qsizetype(i) * stats.blockSize, stats.blockSize,
                        options.encryptionKey, first + i);
  }
  const qint64 at = stats.headerSize + qint64(first - 1) * stats.blockSize;
  const qint64 length = qint64(count) * stats.blockSize;
  const int fd = table.handle();
  for (qint64 done = 0; done < length;) {
    const ssize_t wrote = ::pwrite(fd, run.constData() + done, size_t(length - done), at + done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return ioError(table);
    done += wrote;
  }
  // Started now, the disk's work overlaps the making of the next run. Only a
  // start: whether the table is durable is the final sync's to say.
  if (options.writeOutEarly) (void)::sync_file_range(fd, at, length, SYNC_FILE_RANGE_WRITE);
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
  const bool fromTemplateHeader = options.headerTemplate.size() >= kCommonHeaderSize;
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
  impl->runBlocks = qMax(2, kRunBytes / s.blockSize);
  impl->run = QByteArray(qsizetype(impl->runBlocks) * s.blockSize, '\0');
  for (int i = 0; i < int(impl->layout.size()); ++i) {
    const writer::Layout& l = impl->layout[size_t(i)];
    if (l.code == kAlpha) impl->alphaSpans.push_back({l.offset, l.size});
    if (l.type == FieldType::AutoInc) impl->autoIncFields.push_back(i);
  }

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

Status TableWriter::appendStored(const char* records, int count) {
  if (m->finished || m->hasBlobs)
    return Status::error(Status::Code::Invalid,
                         QStringLiteral("%1 takes no stored record.").arg(m->def.name));
  Impl& w = *m;
  const int size = w.stats.recordSize;
  while (count > 0) {
    if (w.full())
      return Status::error(Status::Code::TooLong, QStringLiteral("%1 is full.").arg(w.def.name));
    // As many as the block being filled takes, copied at once.
    const int take = std::min(count, w.perBlock - w.rowsInBlock);
    char* into = w.filling() + kBlockHeaderSize + w.rowsInBlock * size;
    std::memcpy(into, records, size_t(take) * size_t(size));
    Status refused = Status::ok();
    // Keys in byte order and no AutoInc, the common case, are held here.
    const bool plain = w.autoIncFields.empty() && !w.options.keyOrder;
    int r = 0;
    for (; r < take && refused; ++r) {
      char* record = into + r * size;
      for (const Impl::Span& text : w.alphaSpans) zeroPastText(record + text.offset, text.size);
      const char* before = r > 0 ? record - size : nullptr;
      if (!plain) {
        refused = w.storedFits(record, before);
      } else if (w.def.keyFields > 0 && (before || w.stats.records > 0)) {
        if (!before) before = w.lastKey.constData();
        if (compareStored(record, before, w.keySize) <= 0) refused = w.keyAfter(record, before);
      }
    }
    const int kept = refused ? take : r - 1;  // what lies past them is zeroed with the block
    if (kept > 0) {
      if (w.def.keyFields > 0) {
        if (w.lastKey.size() != w.keySize) w.lastKey.resize(w.keySize);
        std::memcpy(w.lastKey.data(), into + qsizetype(kept - 1) * size, size_t(w.keySize));
      }
      w.rowsInBlock += kept;
      w.stats.records += kept;
      if (w.rowsInBlock == w.perBlock) {
        if (Status s = w.writeBlock(); !s) return s;
      }
    }
    if (!refused) return refused;
    records += qsizetype(take) * size;
    count -= take;
  }
  return Status::ok();
}

Status TableWriter::Impl::storedFits(const char* record, const char* before) {
  qint32 autoIncrement = stats.autoIncrement;
  for (const int i : autoIncFields) {
    const auto value = decodeLong(record + layout[size_t(i)].offset);
    if (!value)
      return Status::error(Status::Code::Invalid,
                           QStringLiteral("A stored record of %1 leaves %2 blank.")
                               .arg(def.name, def.fields[i].name));
    autoIncrement = qMax(autoIncrement, *value);
  }
  if (def.keyFields > 0 && (before || stats.records > 0)) {
    if (Status after = keyAfter(record, before ? before : lastKey.constData()); !after)
      return after;
  }
  stats.autoIncrement = autoIncrement;
  return Status::ok();
}

Status TableWriter::Impl::keyAfter(const char* record, const char* before) const {
  const int order = options.keyOrder ? options.keyOrder(QByteArray::fromRawData(record, keySize),
                                                        QByteArray::fromRawData(before, keySize))
                                     : compareStored(record, before, keySize);
  if (order == 0)
    return Status::error(Status::Code::KeyViolation,
                         QStringLiteral("%1 already holds a row with this key.").arg(def.name));
  if (order < 0)
    return Status::error(Status::Code::Invalid,
                         QStringLiteral("Rows of %1 must come in key order.").arg(def.name));
  return Status::ok();
}

Status TableWriter::Impl::put(const char* record) {
  if (def.keyFields > 0) {
    if (stats.records > 0) {
      if (Status after = keyAfter(record, lastKey.constData()); !after) return after;
    }
    if (lastKey.size() != keySize) lastKey.resize(keySize);
    std::memcpy(lastKey.data(), record, size_t(keySize));
  }
  if (full())
    return Status::error(Status::Code::TooLong, QStringLiteral("%1 is full.").arg(def.name));
  char* slot = filling() + kBlockHeaderSize + rowsInBlock * stats.recordSize;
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
  if (s) s = m->writeRun(m->runFull);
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
