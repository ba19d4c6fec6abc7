#include "host/tables/paradox/block_post.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstring>
#include <optional>
#include <vector>

#include "host/tables/paradox/blob_file.h"
#include "host/tables/paradox/block_journal.h"
#include "host/tables/paradox/code_page.h"
#include "host/tables/paradox/companion_file.h"
#include "host/tables/paradox/paradox_crypt.h"
#include "host/tables/paradox/paradox_format.h"
#include "host/tables/paradox/paradox_table.h"
#include "host/tables/paradox/paradox_values.h"
#include "host/tables/paradox/paradox_writer.h"

namespace host::paradox {

namespace {

constexpr int kMostLevels = 8;
constexpr int kMostCount = 32767;  // what an index entry's count can say
constexpr int kCommonHeader = 0x58;

bool isBlob(FieldType t) {
  return t == FieldType::Memo || t == FieldType::FormattedMemo || t == FieldType::Binary ||
         t == FieldType::Graphic || t == FieldType::Ole;
}

int compareKeys(const QByteArray& a, const QByteArray& b) {
  return std::memcmp(a.constData(), b.constData(), size_t(qMin(a.size(), b.size())));
}

// A file laid out in blocks after its header: a .DB or a .PX.
struct BlockedFile {
  QString path;
  Header header;
  std::unique_ptr<ByteSource> source;

  qint64 offsetOf(int number) const {
    return qint64(header.headerSize) + qint64(number - 1) * header.blockSize;
  }
  // Block `number` decrypted; nothing when it is not wholly in the file.
  std::optional<QByteArray> block(int number) const {
    QByteArray bytes;
    if (number < 1 || number > header.fileBlocks ||
        !source->readInto(offsetOf(number), header.blockSize, bytes))
      return std::nullopt;
    if (header.encryption != 0)
      decryptTableBlock(bytes.data(), header.blockSize, header.encryption, number);
    return bytes;
  }
  BlockWrite write(int number, QByteArray plain) const {
    if (header.encryption != 0)
      encryptTableBlock(plain.data(), header.blockSize, header.encryption, number);
    return {path, offsetOf(number), std::move(plain)};
  }
  // Rows (or entries) a block holds; -1 when its head does not add up.
  int rowsIn(const QByteArray& block) const {
    const int used = qint16(le16(block.constData() + 4));
    if (used < 0) return 0;
    const int rows = used / header.recordSize + 1;
    if (used % header.recordSize != 0 ||
        rows * header.recordSize > header.blockSize - kBlockHeaderSize)
      return -1;
    return rows;
  }
  void setRows(QByteArray& block, int rows) const {
    putLe16(block.data() + 4, quint16((rows - 1) * header.recordSize));
  }
  QByteArray record(const QByteArray& block, int i) const {
    return block.mid(kBlockHeaderSize + i * header.recordSize, header.recordSize);
  }
};

std::optional<BlockedFile> openBlocked(const QString& path) {
  auto source = openFileSource(path);
  if (!source) return std::nullopt;
  QByteArray start;
  const qint64 size = (*source)->size();
  if (!(*source)->readInto(0, qMin<qint64>(size, kCommonHeader), start) ||
      start.size() < kCommonHeader)
    return std::nullopt;
  QByteArray bytes;
  if (!(*source)->readInto(0, qMin<qint64>(size, qMax<int>(le16(start.constData() + 2), 0x58)),
                           bytes))
    return std::nullopt;
  auto header = parseHeader(bytes, size, QFileInfo(path).fileName());
  if (!header || header->missingBytes > 0) return std::nullopt;
  return BlockedFile{path, *header, std::move(*source)};
}

// The way down a primary index to the level-1 entry of one data block.
struct IndexPath {
  struct Step {
    int block = 0;
    int entry = 0;
    QByteArray bytes;  // the index block, decrypted
  };
  std::vector<Step> steps;  // from the root down
};

class PrimaryTree {
 public:
  explicit PrimaryTree(BlockedFile file) : m_file(std::move(file)) {}

  int keySize() const { return m_file.header.recordSize - 6; }

  // From the root, the last entry whose key is at most `key` (the first
  // when none is), down to level 1.
  std::optional<IndexPath> descend(const QByteArray& key) const {
    const Header& h = m_file.header;
    if (h.indexLevels < 1 || h.indexLevels > kMostLevels || keySize() != key.size())
      return std::nullopt;
    IndexPath path;
    int number = h.indexRoot;
    for (int level = h.indexLevels; level >= 1; --level) {
      auto bytes = m_file.block(number);
      if (!bytes) return std::nullopt;
      const int entries = m_file.rowsIn(*bytes);
      if (entries < 1) return std::nullopt;
      int chosen = 0;
      for (int i = 1; i < entries && compareKeys(entryKey(*bytes, i), key) <= 0; ++i) chosen = i;
      path.steps.push_back({number, chosen, *bytes});
      if (level > 1) {
        const auto child = decodeShort(entry(*bytes, chosen) + keySize());
        if (!child) return std::nullopt;
        number = *child;
      }
    }
    return path;
  }

  // Whether the path ends at the entry of data block `block` with `rows`
  // rows that start with `firstKey`.
  bool names(const IndexPath& path, int block, int rows, const QByteArray& firstKey) const {
    const IndexPath::Step& leaf = path.steps.back();
    return child(leaf.bytes, leaf.entry) == block && count(leaf.bytes, leaf.entry) == rows &&
           entryKey(leaf.bytes, leaf.entry) == firstKey;
  }

  // Counts `delta` more rows on the path and, when the data block's first
  // key changed, that key in every entry that names it. False when a count
  // would not fit.
  bool adjust(IndexPath& path, int delta, const QByteArray* newFirst) const {
    bool keyFollows = newFirst != nullptr;
    for (auto step = path.steps.rbegin(); step != path.steps.rend(); ++step) {
      char* e = step->bytes.data() + kBlockHeaderSize + step->entry * m_file.header.recordSize;
      const auto count = decodeShort(e + keySize() + 2);
      if (!count || *count >= kMostCount || *count + delta >= kMostCount || *count + delta < 1)
        return false;
      encodeShort(e + keySize() + 2, qint16(*count + delta));
      if (keyFollows) std::memcpy(e, newFirst->constData(), size_t(keySize()));
      // An entry above names the first key of its first child only.
      keyFollows = keyFollows && step->entry == 0;
    }
    return true;
  }

  void writes(const IndexPath& path, QList<BlockWrite>& out) const {
    for (const IndexPath::Step& step : path.steps) out << m_file.write(step.block, step.bytes);
  }

  // An entry for data block `block` after the last, whose way `path` is,
  // with one row of `key`; the counts above follow, and the header's count
  // of entries. False when the level-1 block is full.
  bool append(IndexPath& path, const QByteArray& key, int block, QList<BlockWrite>& out) const {
    IndexPath::Step& leaf = path.steps.back();
    const int entries = m_file.rowsIn(leaf.bytes);
    const int room = (m_file.header.blockSize - kBlockHeaderSize) / m_file.header.recordSize;
    if (entries < 1 || entries >= room || leaf.entry != entries - 1) return false;
    char* e = leaf.bytes.data() + kBlockHeaderSize + entries * m_file.header.recordSize;
    std::memcpy(e, key.constData(), size_t(keySize()));
    encodeShort(e + keySize(), qint16(block));
    encodeShort(e + keySize() + 2, 1);
    encodeShort(e + keySize() + 4, 0);
    m_file.setRows(leaf.bytes, entries + 1);
    IndexPath above{{path.steps.begin(), path.steps.end() - 1}};
    if (!above.steps.empty() && !adjust(above, 1, nullptr)) return false;
    QByteArray header;
    if (!m_file.source->readInto(0, kCommonHeader, header)) return false;
    putLe32(header.data() + 0x06, le32(header.constData() + 0x06) + 1);
    out << BlockWrite{m_file.path, 0, header};
    for (const IndexPath::Step& step : above.steps) out << m_file.write(step.block, step.bytes);
    out << m_file.write(leaf.block, leaf.bytes);
    return true;
  }

  // Entry `i` of an index block: the block it names and its count of rows.
  std::optional<qint16> child(const QByteArray& bytes, int i) const {
    return decodeShort(entry(bytes, i) + keySize());
  }
  std::optional<qint16> count(const QByteArray& bytes, int i) const {
    return decodeShort(entry(bytes, i) + keySize() + 2);
  }

 private:
  const char* entry(const QByteArray& bytes, int i) const {
    return bytes.constData() + kBlockHeaderSize + i * m_file.header.recordSize;
  }
  QByteArray entryKey(const QByteArray& bytes, int i) const {
    return QByteArray(entry(bytes, i), keySize());
  }

  BlockedFile m_file;
};

std::optional<PrimaryTree> openTree(const QString& path, int keySize) {
  const QString indexPath = companionFile(path, QStringLiteral("PX"));
  if (indexPath.isEmpty()) return std::nullopt;
  auto file = openBlocked(indexPath);
  if (!file || !isIndexLike(file->header.fileType) || file->header.recordSize != keySize + 6)
    return std::nullopt;
  return PrimaryTree(std::move(*file));
}

// The table's fields each secondary index orders by; nothing when an index
// file cannot be read, so that nothing is done that could leave it stale.
std::optional<QList<QList<int>>> secondaryFields(const QString& path, const TableDef& def) {
  static const QRegularExpression kIndexFile(QStringLiteral("^[XY]([0-9A-F]{2}|G[0-9A-F])$"),
                                             QRegularExpression::CaseInsensitiveOption);
  const QFileInfo table(path);
  QList<QList<int>> indexes;
  const QFileInfoList family = table.absoluteDir().entryInfoList(
      {table.completeBaseName() + QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
  for (const QFileInfo& file : family) {
    if (file.completeBaseName().compare(table.completeBaseName(), Qt::CaseInsensitive) != 0 ||
        !kIndexFile.match(file.suffix()).hasMatch())
      continue;
    if (file.suffix().startsWith(QLatin1Char('Y'), Qt::CaseInsensitive)) {
      indexes << QList<int>();  // its records file names the fields
      continue;
    }
    auto records = openBlocked(file.absoluteFilePath());
    if (!records || !isTableLike(records->header.fileType) ||
        records->header.keyFields <= def.keyFields)
      return std::nullopt;
    const CodePage codePage(records->header.codePage ? records->header.codePage : 1252);
    QList<int> fields;
    for (int i = 0; i < records->header.keyFields - def.keyFields; ++i) {
      const int field = def.indexOf(codePage.decode(records->header.fields[i].name));
      if (field < 0) return std::nullopt;
      fields << field;
    }
    indexes << fields;
  }
  return indexes;
}

// A data block as the post leaves it.
struct Written {
  int number;
  QByteArray bytes;  // decrypted
};

class InPlacePost {
 public:
  InPlacePost(const QString& path, const ForeignOpenOptions& options, ParadoxTable& source,
              BlockedFile table)
      : m_path(path),
        m_options(options),
        m_source(source),
        m_def(source.definition()),
        m_table(std::move(table)) {
    const Header& h = m_table.header;
    int offset = 0;
    for (const RawField& f : h.fields) {
      m_offsets << offset;
      offset += f.size;
    }
    for (int i = 0; i < m_def.keyFields && i < h.fields.size(); ++i) m_keySize += h.fields[i].size;
    m_perBlock = (h.blockSize - kBlockHeaderSize) / h.recordSize;
  }

  Result<bool> post(const RowChange& change) {
    const Header& h = m_table.header;
    if (h.recordSize <= 0 || h.fields.size() != m_def.fields.size() ||
        h.records != m_source.rowCount())
      return false;
    switch (change.kind) {
      case RowChange::Kind::Update:
        return update(change);
      case RowChange::Kind::Insert:
        return m_def.keyFields > 0 ? insertKeyed(change) : append(change);
      case RowChange::Kind::Delete:
        return remove(change);
      case RowChange::Kind::None:
        break;
    }
    return false;
  }

 private:
  // The row's record with `values` in it: fields whose stored bytes do not
  // change keep them, so a blob left as it was keeps its place in the .MB.
  // Nothing when a value needs the .MB or the writer's numbering.
  Result<std::optional<QByteArray>> changedRecord(qint64 row, const QByteArray& old,
                                                  const QVariantList& values) {
    QByteArray record = old;
    std::optional<QVariantList> decoded;
    for (int i = 0; i < m_def.fields.size(); ++i) {
      const FieldDef& field = m_def.fields[i];
      const int size = m_table.header.fields[i].size;
      const QByteArray was = old.mid(m_offsets[i], size);
      if (field.type == FieldType::AutoInc && (!values[i].isValid() || values[i].isNull()))
        return std::optional<QByteArray>();
      auto bytes = storedValue(field, values[i], m_source.textCodePage());
      if (!bytes && !(isBlob(field.type) && bytes.status().code() == Status::Code::Unsupported))
        return bytes.status();
      if (bytes && *bytes == was) continue;
      if (isBlob(field.type)) {
        const InlineBlob before = inlineBlob(was.constData(), size);
        if (bytes && (before.null || before.inRecord)) {
          std::memcpy(record.data() + m_offsets[i], bytes->constData(), size_t(size));
          continue;
        }
        if (!decoded) {
          auto now = m_source.row(row);
          if (!now) return now.status();
          decoded = *now;
        }
        const QVariant& now = decoded->at(i);
        const bool same = (isNullish(now) && isNullish(values[i])) || now == values[i];
        if (!same) return std::optional<QByteArray>();
        continue;
      }
      if (field.type == FieldType::AutoInc) return std::optional<QByteArray>();
      std::memcpy(record.data() + m_offsets[i], bytes->constData(), size_t(size));
    }
    return std::optional<QByteArray>(record);
  }

  static bool isNullish(const QVariant& v) {
    return !v.isValid() || v.isNull() ||
           (v.typeId() == QMetaType::QString && v.toString().isEmpty()) ||
           (v.typeId() == QMetaType::QByteArray && v.toByteArray().isEmpty());
  }

  // A new row's record; nothing when a value needs the .MB. AutoInc fields
  // left NULL are numbered on from `counter`, as the writer numbers them.
  Result<std::optional<QByteArray>> newRecord(const QVariantList& values, qint32& counter) {
    QByteArray record;
    for (int i = 0; i < m_def.fields.size(); ++i) {
      const FieldDef& field = m_def.fields[i];
      QVariant value = values[i];
      if (field.type == FieldType::AutoInc) {
        if (!value.isValid() || value.isNull()) value = ++counter;
        counter = qMax(counter, qint32(value.toInt()));
      }
      auto bytes = storedValue(field, value, m_source.textCodePage());
      if (!bytes && isBlob(field.type) && bytes.status().code() == Status::Code::Unsupported)
        return std::optional<QByteArray>();
      if (!bytes) return bytes.status();
      record += *bytes;
    }
    if (record.size() != m_table.header.recordSize) return std::optional<QByteArray>();
    return std::optional<QByteArray>(record);
  }

  QByteArray keyOf(const QByteArray& record) const { return record.left(m_keySize); }

  // As the writer refuses a key a row holds already.
  Status keyHeld() const {
    return Status::error(Status::Code::KeyViolation,
                         QStringLiteral("%1 already holds a row with this key.").arg(m_def.name));
  }

  // The header's first bytes with `records` rows and the AutoInc counter,
  // and `blocks` blocks when not 0, set where the writer sets them.
  std::optional<BlockWrite> headerWrite(qint64 records, qint32 counter, int blocks = 0) const {
    QByteArray bytes;
    if (!m_table.source->readInto(0, kCommonHeader, bytes)) return std::nullopt;
    putLe32(bytes.data() + 0x06, quint32(records));
    if (blocks > 0) {
      for (int at : {0x0A, 0x0C, 0x10, 0x3A}) putLe16(bytes.data() + at, quint16(blocks));
    }
    if (counter != m_table.header.autoIncrement) putLe32(bytes.data() + 0x49, quint32(counter));
    return BlockWrite{m_path, 0, bytes};
  }

  Result<bool> update(const RowChange& change) {
    if (change.values.size() != m_def.fields.size()) return false;
    auto span = m_source.locate(change.row);
    if (!span) return span.status();
    auto block = m_table.block(span->number);
    if (!block || m_table.rowsIn(*block) != span->rows) return false;
    const int pos = int(change.row - span->firstRow);
    const QByteArray old = m_table.record(*block, pos);
    auto changed = changedRecord(change.row, old, change.values);
    if (!changed) return changed.status();
    if (!*changed) return false;
    const QByteArray& record = **changed;
    if (record == old) return true;  // nothing to write
    QList<int> fields;
    for (int i = 0; i < m_def.fields.size(); ++i) {
      if (record.mid(m_offsets[i], m_table.header.fields[i].size) !=
          old.mid(m_offsets[i], m_table.header.fields[i].size))
        fields << i;
    }
    const bool keyChanged = !fields.isEmpty() && fields.first() < m_def.keyFields;
    auto indexes = secondaryFields(m_path, m_def);
    if (!indexes) return false;
    for (const QList<int>& index : *indexes) {
      // An index's records hold its fields and the key.
      if (keyChanged) return false;
      for (int field : fields)
        if (index.contains(field)) return false;
    }
    QList<BlockWrite> writes;
    std::optional<PrimaryTree> tree;
    if (keyChanged) {
      // It must stay between its neighbours, in this block.
      const QByteArray key = keyOf(record);
      auto neighbour = [&](int step) -> std::optional<QByteArray> {
        const int at = pos + step;
        if (at >= 0 && at < span->rows) return keyOf(m_table.record(*block, at));
        const qint64 row = change.row + step;
        if (row < 0 || row >= m_source.rowCount()) return QByteArray();
        auto other = m_source.record(row);
        if (!other) return std::nullopt;
        return keyOf(*other);
      };
      const auto before = neighbour(-1), after = neighbour(1);
      if (!before || !after) return false;
      if (*before == key || *after == key) return keyHeld();
      if (!before->isEmpty() && compareKeys(*before, key) > 0) return false;
      if (!after->isEmpty() && compareKeys(key, *after) > 0) return false;
      if (pos == 0) {
        tree = openTree(m_path, m_keySize);
        if (!tree) return false;
        auto path = tree->descend(keyOf(old));
        if (!path || !tree->names(*path, span->number, span->rows, keyOf(old)) ||
            !tree->adjust(*path, 0, &key))
          return false;
        tree->writes(*path, writes);
      }
    }
    std::memcpy(block->data() + kBlockHeaderSize + pos * m_table.header.recordSize,
                record.constData(), size_t(record.size()));
    writes.prepend(m_table.write(span->number, *block));
    return commit(writes, m_source.rowCount(), {span->number, *block}, tree.has_value());
  }

  // A row of a keyed table goes into the block the index sends its key to,
  // when that has room.
  Result<bool> insertKeyed(const RowChange& change) {
    if (change.values.size() != m_def.fields.size()) return false;
    auto indexes = secondaryFields(m_path, m_def);
    if (!indexes || !indexes->isEmpty()) return false;
    qint32 counter = m_table.header.autoIncrement;
    auto made = newRecord(change.values, counter);
    if (!made) return made.status();
    if (!*made) return false;
    const QByteArray& record = **made;
    const QByteArray key = keyOf(record);
    auto tree = openTree(m_path, m_keySize);
    if (!tree) return false;
    auto path = tree->descend(key);
    if (!path) return false;
    const auto number = tree->child(path->steps.back().bytes, path->steps.back().entry);
    if (!number) return false;
    auto block = m_table.block(*number);
    if (!block) return false;
    const int rows = m_table.rowsIn(*block);
    if (rows < 1 || !tree->names(*path, *number, rows, keyOf(m_table.record(*block, 0))))
      return false;
    int pos = 0;
    while (pos < rows && compareKeys(keyOf(m_table.record(*block, pos)), key) < 0) ++pos;
    if (pos < rows && keyOf(m_table.record(*block, pos)) == key) return keyHeld();
    // The blocks beside must link back to this one, in the chain the reader
    // walks, and agree that the key belongs here.
    const int next = le16(block->constData()), previous = le16(block->constData() + 2);
    if (next == 0 ? *number != m_table.header.lastBlock : !linksBack(next, 2, *number))
      return false;
    if (previous == 0 ? *number != m_table.header.firstBlock : !linksBack(previous, 0, *number))
      return false;
    if (pos == rows && next != 0) {
      auto after = m_table.block(next);
      if (!after || m_table.rowsIn(*after) < 1 ||
          compareKeys(key, keyOf(m_table.record(*after, 0))) >= 0)
        return false;
    }
    if (pos == 0 && previous != 0) {
      auto before = m_table.block(previous);
      const int beforeRows = before ? m_table.rowsIn(*before) : -1;
      if (beforeRows < 1 || compareKeys(keyOf(m_table.record(*before, beforeRows - 1)), key) >= 0)
        return false;
    }
    if (rows >= m_perBlock) {
      if (pos < rows || next != 0) return false;
      return intoNewBlock(*number, *block, record, counter, &*tree, &*path);
    }
    if (!tree->adjust(*path, 1, pos == 0 ? &key : nullptr)) return false;
    block->insert(kBlockHeaderSize + pos * m_table.header.recordSize, record);
    block->truncate(m_table.header.blockSize);
    m_table.setRows(*block, rows + 1);
    auto header = headerWrite(m_table.header.records + 1, counter);
    if (!header) return false;
    QList<BlockWrite> writes{m_table.write(*number, *block), *header};
    tree->writes(*path, writes);
    return commit(writes, m_table.header.records + 1, {*number, *block}, true);
  }

  // A row of a table without a key goes after the last.
  Result<bool> append(const RowChange& change) {
    const qint64 rows = m_source.rowCount();
    if (change.values.size() != m_def.fields.size() || rows == 0) return false;
    auto indexes = secondaryFields(m_path, m_def);
    if (!indexes || !indexes->isEmpty()) return false;
    qint32 counter = m_table.header.autoIncrement;
    auto made = newRecord(change.values, counter);
    if (!made) return made.status();
    if (!*made) return false;
    auto span = m_source.locate(rows - 1);
    if (!span) return span.status();
    auto block = m_table.block(span->number);
    if (!block || m_table.rowsIn(*block) != span->rows || le16(block->constData()) != 0)
      return false;
    if (span->rows >= m_perBlock)
      return intoNewBlock(span->number, *block, **made, counter, nullptr, nullptr);
    std::memcpy(block->data() + kBlockHeaderSize + span->rows * m_table.header.recordSize,
                (*made)->constData(), size_t((*made)->size()));
    m_table.setRows(*block, span->rows + 1);
    auto header = headerWrite(rows + 1, counter);
    if (!header) return false;
    return commit({m_table.write(span->number, *block), *header}, rows + 1, {span->number, *block},
                  false);
  }

  // A row after every other, when the last block is full: a block of its
  // own at the end of the file, chained after the last, with an entry
  // after the last in the primary index's last level-1 block when `tree`.
  // Only a file whose blocks are all in the chain, in order, as the writer
  // lays them out, is grown so.
  Result<bool> intoNewBlock(int last, QByteArray lastBytes, const QByteArray& record,
                            qint32 counter, const PrimaryTree* tree, IndexPath* path) {
    const Header& h = m_table.header;
    QByteArray start;
    if (!m_table.source->readInto(0, kCommonHeader, start)) return false;
    const int blocks = h.fileBlocks;
    if (last != blocks || h.lastBlock != blocks || le16(start.constData() + 0x0A) != blocks ||
        blocks >= 0xFFFF - 1 || m_table.source->size() != m_table.offsetOf(blocks + 1))
      return false;
    QList<BlockWrite> writes;
    if (tree) {
      if (!tree->append(*path, keyOf(record), blocks + 1, writes)) return false;
    }
    putLe16(lastBytes.data(), quint16(blocks + 1));
    QByteArray added(h.blockSize, '\0');
    putLe16(added.data() + 2, quint16(last));
    m_table.setRows(added, 1);
    std::memcpy(added.data() + kBlockHeaderSize, record.constData(), size_t(record.size()));
    auto header = headerWrite(h.records + 1, counter, blocks + 1);
    if (!header) return false;
    writes.prepend(*header);
    writes.prepend(m_table.write(last, lastBytes));
    writes.prepend(m_table.write(blocks + 1, added));
    return commit(writes, h.records + 1, {blocks + 1, added}, tree != nullptr);
  }

  // A row taken from a block that keeps others.
  Result<bool> remove(const RowChange& change) {
    auto indexes = secondaryFields(m_path, m_def);
    if (!indexes || !indexes->isEmpty()) return false;
    auto span = m_source.locate(change.row);
    if (!span) return span.status();
    auto block = m_table.block(span->number);
    const int rows = span->rows;
    if (!block || m_table.rowsIn(*block) != rows || rows < 2) return false;
    const int pos = int(change.row - span->firstRow);
    const int size = m_table.header.recordSize;
    const QByteArray firstKey = keyOf(m_table.record(*block, 0));
    block->remove(kBlockHeaderSize + pos * size, size);
    block->insert(kBlockHeaderSize + (rows - 1) * size, QByteArray(size, '\0'));
    m_table.setRows(*block, rows - 1);
    auto header = headerWrite(m_table.header.records - 1, m_table.header.autoIncrement);
    if (!header) return false;
    QList<BlockWrite> writes{m_table.write(span->number, *block), *header};
    std::optional<PrimaryTree> tree;
    if (m_def.keyFields > 0) {
      tree = openTree(m_path, m_keySize);
      if (!tree) return false;
      auto path = tree->descend(firstKey);
      const QByteArray newFirst = keyOf(m_table.record(*block, 0));
      if (!path || !tree->names(*path, span->number, rows, firstKey) ||
          !tree->adjust(*path, -1, pos == 0 ? &newFirst : nullptr))
        return false;
      tree->writes(*path, writes);
    }
    return commit(writes, m_table.header.records - 1, {span->number, *block}, tree.has_value());
  }

  Status unlike(const QString& what) const {
    return Status::error(Status::Code::IoError,
                         QStringLiteral("%1 does not read back as the post wrote it (%2); it was "
                                        "put back as it was.")
                             .arg(QFileInfo(m_path).fileName(), what));
  }

  // Whether block `number`'s link at `at` (0 the next, 2 the previous)
  // names `block`.
  bool linksBack(int number, int at, int block) const {
    auto other = m_table.block(number);
    return other && le16(other->constData() + at) == block;
  }

  // Writes, then reads the table back through readers of its own: its
  // header and rows as the table reader opens them, the data block, and the
  // primary index's way to it when the post changed that.
  Result<bool> commit(const QList<BlockWrite>& writes, qint64 rows, const Written& block,
                      bool indexChanged) {
    const Status written = writeInPlace(m_path, writes, [&]() -> Status {
      auto table = ParadoxTable::open(m_path, m_options);
      if (!table) return unlike(table.status().message());
      if ((*table)->rowCount() != rows) return unlike(QStringLiteral("its record count"));
      auto file = openBlocked(m_path);
      auto back = file ? file->block(block.number) : std::nullopt;
      const int count = back ? file->rowsIn(*back) : -1;
      if (!back || *back != block.bytes || count < 1 || file->header.records != rows)
        return unlike(QStringLiteral("block %1").arg(block.number));
      if (indexChanged) {
        auto index = openTree(m_path, m_keySize);
        const QByteArray first = keyOf(file->record(*back, 0));
        auto path = index ? index->descend(first) : std::nullopt;
        if (!path || !index->names(*path, block.number, count, first))
          return unlike(QStringLiteral("its primary index"));
      }
      return Status::ok();
    });
    if (!written) return written;
    return true;
  }

  const QString m_path;
  const ForeignOpenOptions& m_options;
  ParadoxTable& m_source;
  const TableDef& m_def;
  BlockedFile m_table;
  QList<int> m_offsets;
  int m_keySize = 0;
  int m_perBlock = 0;
};

}  // namespace

Result<bool> postInBlocks(const QString& path, const ForeignOpenOptions& options,
                          ParadoxTable& source, const RowChange& change) {
  auto table = openBlocked(path);
  if (!table || !isTableLike(table->header.fileType) ||
      table->header.encryption != source.header().encryption)
    return false;
  return InPlacePost(path, options, source, std::move(*table)).post(change);
}

}  // namespace host::paradox
