#include "paradox/src/secondary_post.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cstring>

#include "paradox/code_page.h"
#include "paradox/language_driver.h"
#include "paradox/src/block_files.h"
#include "paradox/src/index_case.h"
#include "paradox/src/key_order.h"
#include "paradox/paradox_values.h"

namespace host::paradox {

namespace {

// As many tree levels as an index is read with.
constexpr int kMostTreeLevels = 8;

struct IndexFiles {
  QString records;
  QString tree;
};

// The secondary indexes beside the table, each with its tree; nothing when
// a records file or a tree lacks the other.
std::optional<QList<IndexFiles>> indexFilesOf(const QString& path) {
  static const QRegularExpression kIndex(QStringLiteral("^[XY]([0-9A-F]{2}|G[0-9A-F])$"),
                                         QRegularExpression::CaseInsensitiveOption);
  const QFileInfo table(path);
  QMap<QString, QString> records, trees;  // by the suffix past X or Y, upper case
  // Every file, not a pattern: a table's name may hold a pattern's signs.
  for (const QFileInfo& file : table.absoluteDir().entryInfoList(QDir::Files | QDir::Hidden)) {
    if (file.completeBaseName().compare(table.completeBaseName(), Qt::CaseInsensitive) != 0 ||
        !kIndex.match(file.suffix()).hasMatch())
      continue;
    const QString name = file.suffix().mid(1).toUpper();
    QMap<QString, QString>& kind =
        file.suffix().startsWith(QLatin1Char('X'), Qt::CaseInsensitive) ? records : trees;
    if (kind.contains(name)) return std::nullopt;  // two files of one name but for case
    kind[name] = file.absoluteFilePath();
  }
  if (records.keys() != trees.keys()) return std::nullopt;
  QList<IndexFiles> found;
  for (auto it = records.cbegin(); it != records.cend(); ++it)
    found << IndexFiles{*it, trees[it.key()]};
  return found;
}

QString fieldName(const Header& h, int i) {
  return CodePage(h.codePage ? h.codePage : 1252).decode(h.fields[i].name);
}

// Which bytes of an index's key are text a case-blind index orders
// without regard to case: offset and size.
using TextParts = QList<std::pair<int, int>>;

// The key with the letters of its text parts in capitals.
QByteArray folded(QByteArray key, const TextParts& text) {
  for (const auto& [offset, size] : text) {
    for (int i = offset; i < offset + size; ++i)
      if (key[i] >= 'a' && key[i] <= 'z') key[i] = char(key[i] - 'a' + 'A');
  }
  return key;
}

// Whether `a` comes before `b` both by its bytes and, where the index may
// be blind to case, by its text in capitals: a key put where both agree is
// in place whichever way the index was made.
// So too by the index's sort order, when it is one of a language's
// dictionary.
bool before(const QByteArray& a, const QByteArray& b, const TextParts& text,
            const KeyOrder* order = nullptr) {
  return compareKeys(a, b) < 0 && (text.isEmpty() || folded(a, text) < folded(b, text)) &&
         (!order || order->compare(a, b) < 0);
}

// Where a key is, or would go, in a records file: the level-1 entry its
// tree descends to and that entry's block, checked against each other.
struct Place {
  IndexPath path;
  int block = 0;
  QByteArray bytes;
  int rows = 0;
  int pos = 0;        // the first record whose key is not below the key
  bool held = false;  // the record at pos has the key
};

std::optional<Place> placeOf(const BlockedFile& records, const PrimaryTree& tree,
                             const QByteArray& key, const TextParts& text = {},
                             const KeyOrder* order = nullptr) {
  auto path = tree.descend(key);
  if (!path) return std::nullopt;
  const auto number = tree.child(path->steps.back().bytes, path->steps.back().entry);
  if (!number) return std::nullopt;
  auto bytes = records.block(*number);
  const int rows = bytes ? records.rowsIn(*bytes) : -1;
  if (rows < 1) return std::nullopt;
  const auto keyAt = [&](int i) { return records.record(*bytes, i).left(key.size()); };
  if (!tree.names(*path, *number, rows, keyAt(0))) return std::nullopt;
  // Only records in order can take one more in its place.
  for (int i = 1; i < rows; ++i)
    if (!before(keyAt(i - 1), keyAt(i), text, order)) return std::nullopt;
  Place place{std::move(*path), *number, *bytes, rows};
  while (place.pos < rows && compareKeys(keyAt(place.pos), key) < 0) ++place.pos;
  place.held = place.pos < rows && keyAt(place.pos) == key;
  if (!place.held && ((place.pos > 0 && !before(keyAt(place.pos - 1), key, text, order)) ||
                      (place.pos < rows && !before(key, keyAt(place.pos), text, order))))
    return std::nullopt;
  return place;
}

// One secondary index, changed in memory until its writes are taken.
class IndexEdit {
 public:
  IndexEdit(BlockedFile records, PrimaryTree tree, QList<std::pair<int, int>> parts, int keySize,
            TextParts text, std::optional<CaseFolding> folding, int codePage)
      : m_codePage(codePage),
        m_records(std::move(records)),
        m_tree(std::move(tree)),
        m_parts(std::move(parts)),
        m_keySize(keySize),
        m_text(std::move(text)),
        m_folding(folding) {}

  static std::optional<IndexEdit> open(const IndexFiles& files, const Header& table);

  // The index's record of a table row, which lies in table block `block`.
  QByteArray recordOf(const QByteArray& row, int block) const {
    QByteArray record;
    for (const auto& [offset, size] : m_parts) record += row.mid(offset, size);
    // A case-blind index keeps its text in capitals.
    if (m_folding) record = m_folding->upper(record, m_text);
    QByteArray hint(2, '\0');
    encodeShort(hint.data(), qint16(block));
    return record + hint;
  }

  bool take(const QByteArray& record) {
    const QByteArray key = record.left(m_keySize);
    auto place = placeOf(m_records, m_tree, key, m_text, order());
    if (!place || !place->held || place->rows < 2) return false;
    const int size = m_records.header.recordSize;
    QByteArray& bytes = place->bytes;
    bytes.remove(kBlockHeaderSize + place->pos * size, size);
    bytes.insert(kBlockHeaderSize + (place->rows - 1) * size, QByteArray(size, '\0'));
    m_records.setRows(bytes, place->rows - 1);
    const QByteArray first = m_records.record(bytes, 0).left(m_keySize);
    if (!m_tree.adjust(place->path, -1, place->pos == 0 ? &first : nullptr)) return false;
    keep(*place);
    --m_count;
    return true;
  }

  bool put(const QByteArray& record) {
    const QByteArray key = record.left(m_keySize);
    auto place = placeOf(m_records, m_tree, key, m_text, order());
    if (!place || place->held || !m_records.inChain(place->block, place->bytes)) return false;
    // The blocks beside must agree that the key belongs here.
    const BlockChain::Head head = m_records.head(place->bytes);
    if (place->pos == place->rows && head.next != 0) {
      auto after = m_records.block(head.next);
      if (!after || m_records.rowsIn(*after) < 1 ||
          !before(key, m_records.record(*after, 0).left(m_keySize), m_text, order()))
        return false;
    }
    if (place->pos == 0 && head.previous != 0) {
      auto last = m_records.block(head.previous);
      const int rows = last ? m_records.rowsIn(*last) : -1;
      if (rows < 1 ||
          !before(m_records.record(*last, rows - 1).left(m_keySize), key, m_text, order()))
        return false;
    }
    const Header& h = m_records.header;
    const int size = h.recordSize;
    QByteArray& bytes = place->bytes;
    bytes.insert(kBlockHeaderSize + place->pos * size, record);
    if (!m_tree.adjust(place->path, 1, place->pos == 0 ? &key : nullptr)) return false;
    const int rows = place->rows + 1;
    if (rows * size <= h.blockSize - kBlockHeaderSize) {
      bytes.truncate(h.blockSize);
      m_records.setRows(bytes, rows);
    } else if (!split(*place, rows)) {
      return false;
    }
    keep(*place);
    ++m_count;
    return true;
  }

  SecondaryWrites::Expected writes(QList<BlockWrite>& out) const {
    QByteArray header = m_records.commonHeader(), treeHeader = m_tree.file().commonHeader();
    const qint64 count = m_records.header.records + m_count;
    putLe32(header.data() + 0x06, quint32(count));
    if (m_added != 0) {
      for (int at : {0x0A, 0x0C, 0x3A}) putLe16(header.data() + at, quint16(m_added));
      if (m_newLast) putLe16(header.data() + 0x10, quint16(m_added));
      // An entry for each block added, in the records file and in the tree.
      putLe32(treeHeader.data() + 0x06, le32(treeHeader.constData() + 0x06) + 1 + m_treeAdded);
      if (m_treeAdded != 0) {
        const int blocks = m_tree.file().header.fileBlocks + m_treeAdded;
        for (int at : {0x0A, 0x0C, 0x3A}) putLe16(treeHeader.data() + at, quint16(blocks));
        if (m_treeLast != 0) putLe16(treeHeader.data() + 0x10, quint16(m_treeLast));
        if (m_root != 0) {
          putLe16(treeHeader.data() + 0x0E, quint16(m_root));
          putLe16(treeHeader.data() + 0x1E, quint16(m_root));
          treeHeader[0x20] = char(m_tree.file().header.indexLevels + 1);
        }
      }
      out << BlockWrite{m_tree.file().path, 0, treeHeader};
    }
    out << BlockWrite{m_records.path, 0, header};
    for (const auto& [number, bytes] : m_records.held) out << m_records.write(number, bytes);
    for (const auto& [number, bytes] : m_tree.file().held)
      out << m_tree.file().write(number, bytes);
    return SecondaryWrites::Expected{m_records.path, m_tree.file().path, m_keySize, {}, {}, count};
  }

 private:
  // The index's sort order where it is a language's dictionary; null for
  // byte order.
  const KeyOrder* order() {
    if (!m_order) m_order = KeyOrder::ofTable(m_records.header, m_codePage);
    return m_order->kind() == KeyOrder::Kind::Collated ? &*m_order : nullptr;
  }

  void keep(const Place& place) {
    m_records.held[place.block] = place.bytes;
    m_tree.hold(place.path);
  }

  // `place`'s block, holding `rows` records one past its room, keeps the
  // first half; the rest go to a new block at the end of the file, chained
  // after it, with an entry of its own after the block's in the tree.
  bool split(Place& place, int rows) {
    const Header& h = m_records.header;
    const int number = h.fileBlocks + 1;
    if (m_added != 0 || number >= 0xFFFF || m_records.source->size() != m_records.offsetOf(number))
      return false;
    const int size = h.recordSize, first = rows / 2;
    QByteArray added(h.blockSize, '\0');
    std::memcpy(added.data() + kBlockHeaderSize,
                place.bytes.constData() + kBlockHeaderSize + first * size,
                size_t(rows - first) * size_t(size));
    m_records.setRows(added, rows - first);
    const int next = BlockChain::chainAfter(place.bytes.data(), place.block, added.data(), number);
    place.bytes.truncate(kBlockHeaderSize + first * size);
    place.bytes.append(QByteArray(h.blockSize - place.bytes.size(), '\0'));
    m_records.setRows(place.bytes, first);
    if (next != 0) {
      auto after = m_records.block(next);
      if (!after) return false;
      BlockChain::setPrevious(after->data(), number);
      m_records.held[next] = *after;
    }
    const QByteArray key = m_records.record(added, 0).left(m_keySize);
    if (!m_tree.splitEntry(place.path, first, key, number) &&
        (!makeRoom(place.path, place.path.steps.size() - 1) ||
         !m_tree.splitEntry(place.path, first, key, number)))
      return false;
    m_records.held[number] = added;
    m_added = number;
    m_newLast = next == 0;
    return true;
  }

  // The rows an index block's entries count; nothing when one is bad.
  std::optional<qint64> rowsOf(const QByteArray& bytes) const {
    qint64 rows = 0;
    for (int i = 0, n = m_tree.file().rowsIn(bytes); i < n; ++i) {
      const auto count = m_tree.count(bytes, i);
      if (!count || *count < 1) return std::nullopt;
      rows += *count;
    }
    return rows;
  }

  // Sets entry `i` of an index block.
  void putEntry(QByteArray& bytes, int i, const QByteArray& key, int child, qint64 rows) const {
    char* e = bytes.data() + kBlockHeaderSize + i * m_tree.file().header.recordSize;
    std::memcpy(e, key.constData(), size_t(m_keySize));
    encodeShort(e + m_keySize, qint16(child));
    encodeShort(e + m_keySize + 2, qint16(qMin<qint64>(rows, kMostCount)));
    encodeShort(e + m_keySize + 4, 0);
  }

  // Makes room for one more entry in the tree block at `depth` of `path`
  // (0 the root): a full one gives its second half of entries to a new
  // block at the end of the tree's file, chained after it, with an entry of
  // its own in the block above, which is made room in first (a full root
  // gets a new root above it). The path then leads through whichever half
  // holds its entry.
  bool makeRoom(IndexPath& path, size_t depth) {
    const BlockedFile& tree = m_tree.file();
    const Header& h = tree.header;
    const int size = h.recordSize;
    IndexPath::Step* step = &path.steps[depth];
    const int entries = tree.rowsIn(step->bytes);
    if (entries < 1) return false;
    if ((entries + 1) * size <= h.blockSize - kBlockHeaderSize) return true;
    if (entries < 2 || tree.source->size() != tree.offsetOf(h.fileBlocks + 1)) return false;
    if (depth == 0) return raiseRoot(path) && makeRoom(path, 1);
    const size_t levels = path.steps.size();
    if (!makeRoom(path, depth - 1)) return false;
    depth += path.steps.size() - levels;  // a new root above moves this level down
    // Numbered after any block the levels above were given.
    const int number = h.fileBlocks + 1 + m_treeAdded;
    if (number >= 0xFFFF) return false;
    step = &path.steps[depth];
    IndexPath::Step& above = path.steps[depth - 1];
    const int first = entries / 2;
    QByteArray added(h.blockSize, '\0');
    std::memcpy(added.data() + kBlockHeaderSize,
                step->bytes.constData() + kBlockHeaderSize + first * size,
                size_t(entries - first) * size_t(size));
    tree.setRows(added, entries - first);
    const int next = BlockChain::chainAfter(step->bytes.data(), step->block, added.data(), number);
    std::memset(step->bytes.data() + kBlockHeaderSize + first * size, 0,
                size_t(entries - first) * size_t(size));
    tree.setRows(step->bytes, first);
    if (next != 0) {
      // The block after links back to the new one, on the path or not.
      auto on = std::find_if(path.steps.begin(), path.steps.end(),
                             [&](const IndexPath::Step& s) { return s.block == next; });
      if (on != path.steps.end()) {
        BlockChain::setPrevious(on->bytes.data(), number);
      } else {
        auto after = tree.block(next);
        if (!after) return false;
        BlockChain::setPrevious(after->data(), number);
        m_tree.hold(next, *after);
      }
    } else {
      m_treeLast = number;
    }
    const int aboveEntries = tree.rowsIn(above.bytes);
    const auto kept = rowsOf(step->bytes), moved = rowsOf(added);
    if (!kept || !moved) return false;
    putEntry(above.bytes, above.entry, step->bytes.mid(kBlockHeaderSize, m_keySize), step->block,
             *kept);
    above.bytes.insert(kBlockHeaderSize + (above.entry + 1) * size, QByteArray(size, '\0'));
    above.bytes.truncate(h.blockSize);
    tree.setRows(above.bytes, aboveEntries + 1);
    putEntry(above.bytes, above.entry + 1, added.mid(kBlockHeaderSize, m_keySize), number, *moved);
    if (step->entry >= first) {
      m_tree.hold(step->block, step->bytes);
      *step = {number, step->entry - first, added};
      ++above.entry;
    } else {
      m_tree.hold(number, added);
    }
    ++m_treeAdded;
    return true;
  }

  // A new block at the end of the tree's file, with one entry for the full
  // root, becomes the root above it, first in the chain as the root is.
  bool raiseRoot(IndexPath& path) {
    const BlockedFile& tree = m_tree.file();
    const Header& h = tree.header;
    const int number = h.fileBlocks + 1 + m_treeAdded;
    IndexPath::Step& old = path.steps.front();
    const auto rows = rowsOf(old.bytes);
    if (number >= 0xFFFF || h.indexLevels >= kMostTreeLevels || !rows ||
        tree.head(old.bytes).previous != 0 || h.firstBlock != old.block)
      return false;
    QByteArray root(h.blockSize, '\0');
    BlockChain::setNext(root.data(), old.block);
    tree.setRows(root, 1);
    putEntry(root, 0, old.bytes.mid(kBlockHeaderSize, m_keySize), old.block, *rows);
    BlockChain::setPrevious(old.bytes.data(), number);
    path.steps.insert(path.steps.begin(), {number, 0, root});
    m_root = number;
    ++m_treeAdded;
    return true;
  }

  int m_codePage;  // the table's text's
  BlockedFile m_records;
  PrimaryTree m_tree;
  QList<std::pair<int, int>> m_parts;  // the table's bytes a record holds: offset, size
  int m_keySize;
  TextParts m_text;
  std::optional<CaseFolding> m_folding;  // for an index that folds case
  std::optional<KeyOrder> m_order;
  qint64 m_count = 0;  // records added
  int m_added = 0;     // the block added at the end, if any
  bool m_newLast = false;
  int m_treeAdded = 0;  // blocks added at the end of the tree
  int m_treeLast = 0;   // the one of them that ends its chain, if any
  int m_root = 0;       // the one of them that is a new root, if any
};

std::optional<IndexEdit> IndexEdit::open(const IndexFiles& files, const Header& table) {
  auto records = openBlocked(files.records);
  if (!records) return std::nullopt;
  const Header& h = records->header;
  const int indexed = h.keyFields - table.keyFields;
  if (!isTableLike(h.fileType) || h.fileType == kKeyedTable || h.fileType == kUnkeyedTable ||
      table.keyFields < 1 || indexed < 1 || h.fields.size() != h.keyFields + 1 ||
      h.records != table.records || h.sortOrderName != table.sortOrderName ||
      fieldTypeOf(h.fields.last().type) != FieldType::Short)
    return std::nullopt;
  QList<int> offsets;
  for (int i = 0, at = 0; i < table.fields.size(); at += table.fields[i++].size) offsets << at;
  // The indexed fields, by name, then the table's key.
  QList<int> fields;
  for (int i = 0; i < indexed; ++i) {
    int found = -1;
    for (int t = 0; t < table.fields.size() && found < 0; ++t)
      if (fieldName(table, t).compare(fieldName(h, i), Qt::CaseInsensitive) == 0) found = t;
    if (found < 0) return std::nullopt;
    fields << found;
  }
  for (int k = 0; k < table.keyFields; ++k) fields << k;
  QList<std::pair<int, int>> parts;
  TextParts text;
  // Only a single-field index is always case-sensitive: one of several
  // fields, or a named one, may be blind to case.
  const bool mayBeCaseBlind =
      h.fileType == kCompositeData || h.fileType == kIncrementingCompositeData;
  int keySize = 0;
  for (int i = 0; i < fields.size(); ++i) {
    const RawField& ours = table.fields[fields[i]];
    if (h.fields[i].type != ours.type || h.fields[i].size != ours.size) return std::nullopt;
    parts.push_back({offsets[fields[i]], ours.size});
    if (mayBeCaseBlind && i < indexed && fieldTypeOf(ours.type) == FieldType::Alpha)
      text.push_back({keySize, ours.size});
    keySize += ours.size;
  }
  if (h.recordSize != keySize + h.fields.last().size) return std::nullopt;
  auto tree = openTreeFile(files.tree, keySize);
  if (!tree) return std::nullopt;
  // What its first blocks hold tells whether it folds case.
  constexpr int kBlocksLookedAt = 8;
  const int codePage = defaultCodePage(table);
  std::optional<CaseFolding> folding;
  if (indexFoldsCase(*records, text, codePage, kBlocksLookedAt)) folding.emplace(codePage);
  return IndexEdit(std::move(*records), std::move(*tree), std::move(parts), keySize,
                   std::move(text), folding, codePage);
}

}  // namespace

std::optional<SecondaryWrites> secondaryWrites(const QString& path, const Header& table,
                                               const RowMove& move) {
  auto files = indexFilesOf(path);
  if (!files) return std::nullopt;
  SecondaryWrites out;
  for (const IndexFiles& index : *files) {
    auto edit = IndexEdit::open(index, table);
    if (!edit) return std::nullopt;
    const QByteArray before =
        move.before.isEmpty() ? QByteArray() : edit->recordOf(move.before, move.blockBefore);
    const QByteArray after =
        move.after.isEmpty() ? QByteArray() : edit->recordOf(move.after, move.blockAfter);
    if (before == after) continue;
    if ((!before.isEmpty() && !edit->take(before)) || (!after.isEmpty() && !edit->put(after)))
      return std::nullopt;
    SecondaryWrites::Expected expected = edit->writes(out.writes);
    expected.present = after;
    if (before.left(expected.keySize) != after.left(expected.keySize))
      expected.absent = before.left(expected.keySize);
    out.expected << expected;
  }
  return out;
}

QString secondariesUnlike(const SecondaryWrites& writes) {
  for (const SecondaryWrites::Expected& e : writes.expected) {
    const QString name = QFileInfo(e.records).fileName();
    auto records = openBlocked(e.records);
    auto tree = openTreeFile(e.tree, e.keySize);
    if (!records || !tree || records->header.records != e.count)
      return QStringLiteral("the secondary index %1").arg(name);
    if (!e.present.isEmpty()) {
      auto place = placeOf(*records, *tree, e.present.left(e.keySize));
      if (!place || !place->held || records->record(place->bytes, place->pos) != e.present)
        return QStringLiteral("the secondary index %1").arg(name);
    }
    if (!e.absent.isEmpty()) {
      auto place = placeOf(*records, *tree, e.absent);
      if (!place || place->held) return QStringLiteral("the secondary index %1").arg(name);
    }
  }
  return {};
}

}  // namespace host::paradox
