#include "paradox/src/block_post.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "paradox/block_journal.h"
#include "paradox/code_page.h"
#include "paradox/language_driver.h"
#include "paradox/paradox_format.h"
#include "paradox/paradox_table.h"
#include "paradox/paradox_writer.h"
#include "paradox/src/blob_file.h"
#include "paradox/src/blob_post.h"
#include "paradox/src/block_files.h"
#include "paradox/src/key_order.h"
#include "paradox/paradox_values.h"
#include "paradox/src/secondary_post.h"

namespace host::paradox {

namespace {

// A data block as the post leaves it.
struct Written {
  int number;
  QByteArray bytes;  // decrypted
};

class InPlacePost {
 public:
  InPlacePost(const QString& path, const ForeignOpenOptions& options, ParadoxTable& source,
              BlockedFile table, const BlockChain::Span* where)
      : m_where(where),
        m_path(path),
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

  // Rows given new values, each staying in its block with its key, in one
  // journalled write of the blocks they lie in: the changes from the first
  // up to one that cannot be made so (a key, a blob or an AutoInc that
  // changes, a row no longer as expected, a block that does not add up) or
  // whose block would take the journal past half its most. With `whole`,
  // every change or none. Answers how many were made; none when the table
  // has secondary indexes, which the rows must be posted one by one to keep.
  Result<qint64> updateMany(const QList<RowChange>& changes, bool whole) {
    const Header& h = m_table.header;
    if (h.recordSize <= 0 || h.fields.size() != m_def.fields.size() ||
        h.records != m_source.rowCount() || hasSecondaryIndexFiles(m_path))
      return 0;
    const qint64 mostBlocks = kMostJournalBytes / 2 / qMax(1, int(h.blockSize));
    if (whole) {
      // Counted first, before any row is read: a change too large for one
      // write is told at once.
      std::set<int> spans;
      for (const RowChange& change : changes) {
        if (change.kind != RowChange::Kind::Update) return 0;
        auto span = m_source.locate(change.row);
        if (!span) return span.status();
        spans.insert(span->number);
        if (qint64(spans.size()) > mostBlocks) return 0;
      }
    }
    std::map<int, QByteArray> blocks;  // decrypted, as the changes leave them
    qint64 made = 0;
    for (const RowChange& change : changes) {
      auto record = changedInBlock(change, blocks, mostBlocks);
      if (!record) return record.status();
      if (!*record) break;
      ++made;
    }
    if (whole && made < changes.size()) return 0;
    if (made == 0) return 0;
    QList<BlockWrite> writes;
    for (const auto& [number, bytes] : blocks) writes << m_table.write(number, bytes);
    const qint64 rows = m_source.rowCount();
    // Each block is read back as written by the write itself; the table
    // must then open with its rows.
    const Status written = writeInPlace(m_path, writes, [&]() -> Status {
      auto table = ParadoxTable::open(m_path, m_options);
      if (!table) return unlike(table.status().message());
      if ((*table)->rowCount() != rows) return unlike(QStringLiteral("its record count"));
      auto file = openBlocked(m_path);
      if (!file || file->header.records != rows) return unlike(QStringLiteral("its header"));
      return Status::ok();
    });
    if (!written) return written;
    return made;
  }

 private:
  // Whether a secondary index's file (.Xnn, .Ynn, .XGn, .YGn) lies beside
  // the table, readable or not.
  static bool hasSecondaryIndexFiles(const QString& path) {
    const QFileInfo table(path);
    static const QRegularExpression suffix(QStringLiteral("^[XY]([0-9A-F]{2}|G[0-9A-F])$"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QStringList beside = table.absoluteDir().entryList(
        {table.completeBaseName() + QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
    return std::any_of(beside.begin(), beside.end(), [&](const QString& name) {
      return QFileInfo(name).completeBaseName().compare(table.completeBaseName(),
                                                        Qt::CaseInsensitive) == 0 &&
             suffix.match(QFileInfo(name).suffix()).hasMatch();
    });
  }

  // Makes `change` in `blocks` (data blocks by number, read in as needed,
  // at most `mostBlocks` of them): false, nothing changed, when it cannot
  // be made in its block as updateMany says.
  Result<bool> changedInBlock(const RowChange& change, std::map<int, QByteArray>& blocks,
                              qint64 mostBlocks) {
    if (change.kind != RowChange::Kind::Update || change.values.size() != m_def.fields.size())
      return false;
    auto span = m_source.locate(change.row);
    if (!span) return span.status();
    auto at = blocks.find(span->number);
    if (at == blocks.end()) {
      if (qint64(blocks.size()) >= mostBlocks) return false;
      auto block = m_table.block(span->number);
      if (!block || m_table.rowsIn(*block) != span->rows) return false;
      at = blocks.emplace(span->number, *block).first;
    }
    const int pos = int(change.row - span->firstRow);
    const QByteArray old = m_table.record(at->second, pos);
    if (!change.expected.isEmpty()) {
      auto now = m_source.rowOf(old);
      if (!now) return now.status();
      if (*now != change.expected) return false;  // its own post says whose change it met
    }
    auto changed = changedRecord(old, change.values);
    if (!changed) return changed.status();
    if (!*changed || m_blobsOpened || keyOf(**changed) != keyOf(old)) return false;
    std::memcpy(at->second.data() + kBlockHeaderSize + pos * m_table.header.recordSize,
                (*changed)->constData(), size_t((*changed)->size()));
    return true;
  }

  // The row's record with `values` in it: fields whose stored bytes do not
  // change keep them, so a blob left as it was keeps its place in the .MB;
  // a blob that changes goes through blobs(). Nothing when a value needs
  // the writer's numbering or the .MB cannot be changed in blocks.
  Result<std::optional<QByteArray>> changedRecord(const QByteArray& old,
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
      if (!bytes && !(isKeptInBlobFile(field.type) && bytes.status().code() == Status::Code::Unsupported))
        return bytes.status();
      if (bytes && *bytes == was) continue;
      if (isKeptInBlobFile(field.type)) {
        const InlineBlob before = inlineBlob(was.constData(), size);
        if (bytes && (before.null || before.inRecord)) {
          std::memcpy(record.data() + m_offsets[i], bytes->constData(), size_t(size));
          continue;
        }
        if (!decoded) {
          auto now = m_source.rowOf(old);
          if (!now) return now.status();
          decoded = *now;
        }
        const QVariant& now = decoded->at(i);
        const bool same = (isNullish(now) && isNullish(values[i])) || now == values[i];
        if (same) continue;
        auto put = replaceBlob(i, values[i], &was, bytes ? &*bytes : nullptr, record);
        if (!put) return put.status();
        if (!*put) return std::optional<QByteArray>();
        continue;
      }
      if (field.type == FieldType::AutoInc) return std::optional<QByteArray>();
      std::memcpy(record.data() + m_offsets[i], bytes->constData(), size_t(size));
    }
    return std::optional<QByteArray>(record);
  }

  // The .MB as the post changes it; nothing when it cannot be changed in
  // blocks.
  BlobPost* blobs() {
    if (!m_blobsOpened) m_blobs = BlobPost::open(m_path, m_table.header.encryption);
    m_blobsOpened = true;
    return m_blobs ? &*m_blobs : nullptr;
  }

  // Blob field `i` of `record`, at `at` (else at its place in a record), set
  // to `value`: the old value `was` given up, the new one held in the record
  // when `inRecord` gives its bytes there, else put in the .MB. False when
  // the .MB cannot be changed so.
  Result<bool> replaceBlob(int i, const QVariant& value, const QByteArray* was,
                           const QByteArray* inRecord, QByteArray& record, int at = -1) {
    BlobPost* mb = blobs();
    const int size = m_table.header.fields[i].size;
    if (at < 0) at = m_offsets[i];
    if (!mb || (was && !mb->release(was->constData(), size))) return false;
    if (inRecord) {
      std::memcpy(record.data() + at, inRecord->constData(), size_t(size));
      return true;
    }
    auto bytes = storedBlob(m_def.fields[i], value, m_source.textCodePage());
    if (!bytes) return bytes.status();
    return !bytes->isEmpty() && mb->put(*bytes, record.data() + at, size);
  }

  // Gives up the .MB values of a record that goes. When the .MB cannot be
  // changed in blocks they stay there, unreferenced, as they were.
  bool releaseBlobs(const QByteArray& record) {
    for (int i = 0; i < m_def.fields.size(); ++i) {
      if (!isKeptInBlobFile(m_def.fields[i].type)) continue;
      const char* field = record.constData() + m_offsets[i];
      const int size = m_table.header.fields[i].size;
      const InlineBlob in = inlineBlob(field, size);
      if (in.null || in.inRecord || !blobs()) continue;
      if (!blobs()->release(field, size)) return false;
    }
    return true;
  }

  static bool isNullish(const QVariant& v) {
    return !v.isValid() || v.isNull() ||
           (v.typeId() == QMetaType::QString && v.toString().isEmpty()) ||
           (v.typeId() == QMetaType::QByteArray && v.toByteArray().isEmpty());
  }

  // The record of a new row that can go in place; nothing when it cannot.
  Result<std::optional<QByteArray>> recordToInsert(const RowChange& change, qint32& counter) {
    if (change.values.size() != m_def.fields.size()) return std::optional<QByteArray>();
    return newRecord(change.values, counter);
  }

  // A new row's record, its long blobs put in the .MB; nothing when the .MB
  // cannot take them. AutoInc fields left NULL are numbered on from
  // `counter`, as the writer numbers them.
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
      if (!bytes && isKeptInBlobFile(field.type) && bytes.status().code() == Status::Code::Unsupported) {
        bytes = QByteArray(m_table.header.fields[i].size, '\0');
        auto put = replaceBlob(i, value, nullptr, nullptr, *bytes, 0);
        if (!put) return put.status();
        if (!*put) return std::optional<QByteArray>();
      }
      if (!bytes) return bytes.status();
      record += *bytes;
    }
    if (record.size() != m_table.header.recordSize) return std::optional<QByteArray>();
    return std::optional<QByteArray>(record);
  }

  QByteArray keyOf(const QByteArray& record) const { return record.left(m_keySize); }
  // Whether key `a` goes before `b` both by its bytes, which the index is
  // searched by, and by the table's sort order, which it is kept in.
  bool inOrder(const QByteArray& a, const QByteArray& b) {
    if (!m_order) m_order = KeyOrder::ofTable(m_table.header, defaultCodePage(m_table.header));
    return compareKeys(a, b) < 0 && m_order->compare(a, b) < 0;
  }

  // As the writer refuses a key a row holds already.
  Status keyHeld() const {
    return Status::error(Status::Code::KeyViolation,
                         QStringLiteral("%1 already holds a row with this key.").arg(m_def.name));
  }

  // The header's first bytes with `records` rows and the AutoInc counter,
  // and `blocks` blocks when not 0, set where the writer sets them.
  BlockWrite headerWrite(qint64 records, qint32 counter, int blocks = 0) const {
    QByteArray bytes = m_table.commonHeader();
    putLe32(bytes.data() + 0x06, quint32(records));
    if (blocks > 0) {
      for (int at : {0x0A, 0x0C, 0x10, 0x3A}) putLe16(bytes.data() + at, quint16(blocks));
    }
    if (counter != m_table.header.autoIncrement) putLe32(bytes.data() + 0x49, quint32(counter));
    return BlockWrite{m_path, 0, std::move(bytes)};
  }

  Result<bool> update(const RowChange& change) {
    if (change.values.size() != m_def.fields.size()) return false;
    auto span = locate(change.row);
    if (!span) return span.status();
    auto block = m_table.block(span->number);
    if (!block || m_table.rowsIn(*block) != span->rows) return false;
    const int pos = int(change.row - span->firstRow);
    const QByteArray old = m_table.record(*block, pos);
    auto changed = changedRecord(old, change.values);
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
    m_move = {old, span->number, record, span->number};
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
      if (!before->isEmpty() && !inOrder(*before, key)) return false;
      if (!after->isEmpty() && !inOrder(key, *after)) return false;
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
    qint32 counter = m_table.header.autoIncrement;
    auto made = recordToInsert(change, counter);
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
    const BlockChain::Head head = m_table.head(*block);
    const int rows = head.rows, next = head.next, previous = head.previous;
    if (rows < 1 || !tree->names(*path, *number, rows, keyOf(m_table.record(*block, 0))))
      return false;
    int pos = 0;
    while (pos < rows && compareKeys(keyOf(m_table.record(*block, pos)), key) < 0) ++pos;
    if (pos < rows && keyOf(m_table.record(*block, pos)) == key) return keyHeld();
    // Found by its bytes, its place must be the sort order's too.
    if ((pos > 0 && !inOrder(keyOf(m_table.record(*block, pos - 1)), key)) ||
        (pos < rows && !inOrder(key, keyOf(m_table.record(*block, pos)))))
      return false;
    // The blocks beside must link back to this one, in the chain the reader
    // walks, and agree that the key belongs here.
    if (!m_table.inChain(*number, *block)) return false;
    if (pos == rows && next != 0) {
      auto after = m_table.block(next);
      if (!after || m_table.rowsIn(*after) < 1 || !inOrder(key, keyOf(m_table.record(*after, 0))))
        return false;
    }
    if (pos == 0 && previous != 0) {
      auto before = m_table.block(previous);
      const int beforeRows = before ? m_table.rowsIn(*before) : -1;
      if (beforeRows < 1 || !inOrder(keyOf(m_table.record(*before, beforeRows - 1)), key))
        return false;
    }
    if (rows >= m_perBlock) {
      if (pos < rows || next != 0) return false;
      return intoNewBlock(*number, *block, record, counter, &*tree, &*path);
    }
    if (!tree->adjust(*path, 1, pos == 0 ? &key : nullptr)) return false;
    m_move = {{}, 0, record, *number};
    block->insert(kBlockHeaderSize + pos * m_table.header.recordSize, record);
    block->truncate(m_table.header.blockSize);
    m_table.setRows(*block, rows + 1);
    const BlockWrite header = headerWrite(m_table.header.records + 1, counter);
    QList<BlockWrite> writes{m_table.write(*number, *block), header};
    tree->writes(*path, writes);
    return commit(writes, m_table.header.records + 1, {*number, *block}, true);
  }

  // A row of a table without a key goes after the last.
  Result<bool> append(const RowChange& change) {
    const qint64 rows = m_source.rowCount();
    if (rows == 0) return false;
    qint32 counter = m_table.header.autoIncrement;
    auto made = recordToInsert(change, counter);
    if (!made) return made.status();
    if (!*made) return false;
    auto span = m_source.locate(rows - 1);
    if (!span) return span.status();
    auto block = m_table.block(span->number);
    if (!block || m_table.rowsIn(*block) != span->rows || m_table.head(*block).next != 0)
      return false;
    if (span->rows >= m_perBlock)
      return intoNewBlock(span->number, *block, **made, counter, nullptr, nullptr);
    std::memcpy(block->data() + kBlockHeaderSize + span->rows * m_table.header.recordSize,
                (*made)->constData(), size_t((*made)->size()));
    m_table.setRows(*block, span->rows + 1);
    const BlockWrite header = headerWrite(rows + 1, counter);
    return commit({m_table.write(span->number, *block), header}, rows + 1, {span->number, *block},
                  false);
  }

  // A row after every other, when the last block is full: a block of its
  // own at the end of the file, chained after the last, with an entry
  // after the last in the primary index's last level-1 block when `tree`
  // (which names blocks in 16 signed bits). Only a file whose blocks are all in the chain, in order, as the writer
  // lays them out, is grown so.
  Result<bool> intoNewBlock(int last, QByteArray lastBytes, const QByteArray& record,
                            qint32 counter, const PrimaryTree* tree, IndexPath* path) {
    const Header& h = m_table.header;
    const int blocks = h.fileBlocks;
    if (last != blocks || h.lastBlock != blocks || le16(h.bytes.constData() + 0x0A) != blocks ||
        blocks >= (tree ? 0x7FFF : 0xFFFF - 1) ||
        m_table.source->size() != m_table.offsetOf(blocks + 1))
      return false;
    QList<BlockWrite> writes;
    if (tree) {
      if (!tree->append(*path, keyOf(record), blocks + 1, writes)) return false;
    }
    QByteArray added(h.blockSize, '\0');
    // The last block names none after it.
    if (BlockChain::chainAfter(lastBytes.data(), last, added.data(), blocks + 1) != 0) return false;
    m_move = {{}, 0, record, blocks + 1};
    m_table.setRows(added, 1);
    std::memcpy(added.data() + kBlockHeaderSize, record.constData(), size_t(record.size()));
    const BlockWrite header = headerWrite(h.records + 1, counter, blocks + 1);
    writes.prepend(header);
    writes.prepend(m_table.write(last, lastBytes));
    writes.prepend(m_table.write(blocks + 1, added));
    return commit(writes, h.records + 1, {blocks + 1, added}, tree != nullptr);
  }

  // A row taken from a block that keeps others.
  Result<bool> remove(const RowChange& change) {
    auto span = locate(change.row);
    if (!span) return span.status();
    auto block = m_table.block(span->number);
    const int rows = span->rows;
    if (!block || m_table.rowsIn(*block) != rows || rows < 2) return false;
    const int pos = int(change.row - span->firstRow);
    if (!releaseBlobs(m_table.record(*block, pos))) return false;
    const int size = m_table.header.recordSize;
    const QByteArray firstKey = keyOf(m_table.record(*block, 0));
    m_move = {m_table.record(*block, pos), span->number, {}, 0};
    block->remove(kBlockHeaderSize + pos * size, size);
    block->insert(kBlockHeaderSize + (rows - 1) * size, QByteArray(size, '\0'));
    m_table.setRows(*block, rows - 1);
    const BlockWrite header = headerWrite(m_table.header.records - 1, m_table.header.autoIncrement);
    QList<BlockWrite> writes{m_table.write(span->number, *block), header};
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

  // Writes, with what the secondary indexes need, then reads the table back
  // through readers of its own: its header and rows as the table reader
  // opens them, the data block, the primary index's way to it when the post
  // changed that, and each secondary index's record of the row.
  Result<bool> commit(QList<BlockWrite> writes, qint64 rows, const Written& block,
                      bool indexChanged) {
    auto beside = besideTable();
    if (!beside) return false;
    writes << beside->writes;
    if (m_blobs) m_blobs->writes(writes);
    const Status written = writeInPlace(m_path, writes, [&]() -> Status {
      auto table = ParadoxTable::open(m_path, m_options);
      if (!table) return unlike(table.status().message());
      if ((*table)->rowCount() != rows) return unlike(QStringLiteral("its record count"));
      if (m_blobs && m_blobs->changed()) {
        if (Status s = m_blobs->check(); !s) return unlike(s.message());
      }
      auto file = openBlocked(m_path, (*table)->header());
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
      if (const QString what = secondariesUnlike(*beside); !what.isEmpty()) return unlike(what);
      return Status::ok();
    });
    if (!written) return written;
    return true;
  }

  // What the files beside the table must have written for the post to be
  // made in place; nothing when they cannot follow it so, and the whole
  // table is to be written anew.
  std::optional<SecondaryWrites> besideTable() const {
    return secondaryWrites(m_path, m_table.header, m_move);
  }

  // The block that holds `row`: as the caller found it, else along the chain.
  Result<BlockChain::Span> locate(qint64 row) {
    if (m_where && row >= m_where->firstRow && row < m_where->firstRow + m_where->rows)
      return *m_where;
    return m_source.locate(row);
  }

  const BlockChain::Span* m_where;
  RowMove m_move;  // the changed row, for the files beside the table
  std::optional<KeyOrder> m_order;
  const QString m_path;
  const ForeignOpenOptions& m_options;
  ParadoxTable& m_source;
  const TableDef& m_def;
  BlockedFile m_table;
  QList<int> m_offsets;
  int m_keySize = 0;
  int m_perBlock = 0;
  std::optional<BlobPost> m_blobs;
  bool m_blobsOpened = false;
};

}  // namespace

Result<qint64> postUpdatesInBlocks(const QString& path, const ForeignOpenOptions& options,
                                   ParadoxTable& source, const QList<RowChange>& changes,
                                   bool whole) {
  auto table = openBlocked(path);
  if (!table || !isTableLike(table->header.fileType) ||
      table->header.encryption != source.header().encryption)
    return 0;
  return InPlacePost(path, options, source, std::move(*table), nullptr)
      .updateMany(changes, whole);
}

Result<bool> postInBlocks(const QString& path, const ForeignOpenOptions& options,
                          ParadoxTable& source, const RowChange& change,
                          const BlockChain::Span* where) {
  auto table = openBlocked(path, source.header());
  if (!table) return false;
  return InPlacePost(path, options, source, std::move(*table), where).post(change);
}

}  // namespace host::paradox
