#include "paradox/src/block_files.h"

#include <QFileInfo>
#include <cstring>

#include "paradox/companion_file.h"
#include "paradox/paradox_crypt.h"
#include "paradox/paradox_values.h"

namespace host::paradox {

namespace {

constexpr int kMostLevels = 8;

}  // namespace

int compareKeys(const QByteArray& a, const QByteArray& b) {
  return std::memcmp(a.constData(), b.constData(), size_t(qMin(a.size(), b.size())));
}

qint64 BlockedFile::offsetOf(int number) const {
  return qint64(header.headerSize) + qint64(number - 1) * header.blockSize;
}

std::optional<QByteArray> BlockedFile::block(int number) const {
  if (auto kept = held.find(number); kept != held.end()) return kept->second;
  QByteArray bytes;
  if (number < 1 || number > header.fileBlocks ||
      !source->readInto(offsetOf(number), header.blockSize, bytes))
    return std::nullopt;
  if (header.encryption != 0)
    decryptTableBlock(bytes.data(), header.blockSize, header.encryption, number);
  return bytes;
}

BlockWrite BlockedFile::write(int number, QByteArray plain) const {
  if (header.encryption != 0)
    encryptTableBlock(plain.data(), header.blockSize, header.encryption, number);
  return {path, offsetOf(number), std::move(plain)};
}

void BlockedFile::setRows(QByteArray& block, int rows) const {
  BlockChain::setRows(block.data(), rows, header.recordSize);
}

QByteArray BlockedFile::record(const QByteArray& block, int i) const {
  return block.mid(kBlockHeaderSize + i * header.recordSize, header.recordSize);
}

bool BlockedFile::inChain(int number, const QByteArray& bytes) const {
  const BlockChain::Head at = head(bytes);
  const auto linksBack = [&](int other, int BlockChain::Head::*link) {
    auto beside = block(other);
    return beside && head(*beside).*link == number;
  };
  return (at.next == 0 ? number == header.lastBlock
                       : linksBack(at.next, &BlockChain::Head::previous)) &&
         (at.previous == 0 ? number == header.firstBlock
                           : linksBack(at.previous, &BlockChain::Head::next));
}

std::optional<BlockedFile> openBlocked(const QString& path) {
  auto source = openFileSource(path);
  if (!source) return std::nullopt;
  auto header = readHeader(**source, QFileInfo(path).fileName());
  if (!header || header->missingBytes > 0) return std::nullopt;
  return BlockedFile{path, *header, std::move(*source), {}};
}

std::optional<BlockedFile> openBlocked(const QString& path, const Header& header) {
  auto source = openFileSource(path);
  if (!source || header.missingBytes > 0) return std::nullopt;
  return BlockedFile{path, header, std::move(*source), {}};
}

std::optional<IndexPath> PrimaryTree::descend(const QByteArray& key) const {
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
      const auto next = child(*bytes, chosen);
      if (!next) return std::nullopt;
      number = *next;
    }
  }
  return path;
}

bool PrimaryTree::names(const IndexPath& path, int block, int rows,
                        const QByteArray& firstKey) const {
  const IndexPath::Step& leaf = path.steps.back();
  return child(leaf.bytes, leaf.entry) == block && count(leaf.bytes, leaf.entry) == rows &&
         entryKey(leaf.bytes, leaf.entry) == firstKey;
}

bool PrimaryTree::adjust(IndexPath& path, int delta, const QByteArray* newFirst) const {
  bool keyFollows = newFirst != nullptr;
  for (auto step = path.steps.rbegin(); step != path.steps.rend(); ++step) {
    char* e = step->bytes.data() + kBlockHeaderSize + step->entry * m_file.header.recordSize;
    const auto rows = decodeShort(e + keySize() + 2);
    if (!rows || *rows < 1) return false;
    qint64 now = qint64(*rows) + delta;
    if (*rows >= kMostCount && delta < 0) {
      if (step == path.steps.rbegin()) return false;
      // The block below, as already changed, tells how many there are.
      const QByteArray& below = (step - 1)->bytes;
      now = 0;
      for (int i = 0, n = m_file.rowsIn(below); i < n; ++i) {
        const auto under = count(below, i);
        if (!under || *under < 1) return false;
        now += *under;
      }
    }
    if (now < 1) return false;
    encodeShort(e + keySize() + 2, qint16(qMin<qint64>(now, kMostCount)));
    if (keyFollows) std::memcpy(e, newFirst->constData(), size_t(keySize()));
    // An entry above names the first key of its first child only.
    keyFollows = keyFollows && step->entry == 0;
  }
  return true;
}

bool PrimaryTree::append(IndexPath& path, const QByteArray& key, int block,
                         QList<BlockWrite>& out) const {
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
  QByteArray header = m_file.commonHeader();
  putLe32(header.data() + 0x06, le32(header.constData() + 0x06) + 1);
  out << BlockWrite{m_file.path, 0, header};
  for (const IndexPath::Step& step : above.steps) out << m_file.write(step.block, step.bytes);
  out << m_file.write(leaf.block, leaf.bytes);
  return true;
}

void PrimaryTree::writes(const IndexPath& path, QList<BlockWrite>& out) const {
  for (const IndexPath::Step& step : path.steps) out << m_file.write(step.block, step.bytes);
}

void PrimaryTree::hold(const IndexPath& path) {
  for (const IndexPath::Step& step : path.steps) m_file.held[step.block] = step.bytes;
  m_rowsBelow.clear();
}

bool PrimaryTree::splitEntry(IndexPath& path, int keep, const QByteArray& key, int block) const {
  IndexPath::Step& leaf = path.steps.back();
  const int entries = m_file.rowsIn(leaf.bytes);
  const int size = m_file.header.recordSize;
  const int room = (m_file.header.blockSize - kBlockHeaderSize) / size;
  const auto rows = count(leaf.bytes, leaf.entry);
  if (entries < 1 || entries >= room || key.size() != keySize() || !rows || keep < 1 ||
      *rows <= keep)
    return false;
  char* kept = leaf.bytes.data() + kBlockHeaderSize + leaf.entry * size;
  encodeShort(kept + keySize() + 2, qint16(keep));
  QByteArray e(size, '\0');
  std::memcpy(e.data(), key.constData(), size_t(keySize()));
  encodeShort(e.data() + keySize(), qint16(block));
  encodeShort(e.data() + keySize() + 2, qint16(*rows - keep));
  encodeShort(e.data() + keySize() + 4, 0);
  leaf.bytes.insert(kBlockHeaderSize + (leaf.entry + 1) * size, e);
  leaf.bytes.truncate(m_file.header.blockSize);
  m_file.setRows(leaf.bytes, entries + 1);
  return true;
}

std::optional<qint16> PrimaryTree::child(const QByteArray& bytes, int i) const {
  return decodeShort(entry(bytes, i) + keySize());
}

std::optional<qint16> PrimaryTree::count(const QByteArray& bytes, int i) const {
  return decodeShort(entry(bytes, i) + keySize() + 2);
}

std::optional<qint64> PrimaryTree::rowsBefore(const IndexPath& path) const {
  int reads = 0;
  qint64 rows = 0;
  for (size_t i = 0; i < path.steps.size(); ++i) {
    const auto before =
        rowsOf(path.steps[i].bytes, path.steps[i].entry, int(path.steps.size() - i), reads);
    if (!before) return std::nullopt;
    rows += *before;
  }
  return rows;
}

std::optional<qint64> PrimaryTree::rowsOf(const QByteArray& bytes, int end, int level,
                                          int& reads) const {
  qint64 rows = 0;
  for (int i = 0; i < end; ++i) {
    const auto n = entryRows(bytes, i, level, reads);
    if (!n) return std::nullopt;
    rows += *n;
  }
  return rows;
}

std::optional<qint64> PrimaryTree::entryRows(const QByteArray& bytes, int i, int level,
                                             int& reads) const {
  const auto n = count(bytes, i);
  if (!n || *n < 1) return std::nullopt;
  if (*n < kMostCount) return *n;
  const auto number = child(bytes, i);
  if (level <= 1 || !number) return std::nullopt;
  const std::pair<int, int> at{level - 1, *number};
  if (const auto known = m_rowsBelow.find(at); known != m_rowsBelow.end()) return known->second;
  if (++reads > m_file.header.fileBlocks) return std::nullopt;
  auto below = m_file.block(*number);
  const int entries = below ? m_file.rowsIn(*below) : -1;
  if (entries < 1) return std::nullopt;
  const auto under = rowsOf(*below, entries, level - 1, reads);
  if (!under || *under < kMostCount) return std::nullopt;
  m_rowsBelow.emplace(at, *under);
  return under;
}

std::optional<PrimaryTree::RowWay> PrimaryTree::descendToRow(qint64 row) const {
  const Header& h = m_file.header;
  if (row < 0 || h.indexLevels < 1 || h.indexLevels > kMostLevels) return std::nullopt;
  RowWay way;
  int reads = 0;
  int number = h.indexRoot;
  qint64 counted = -1;  // what the entry above counts, when not capped
  QByteArray firstKey;  // the first key below the entry above
  for (int level = h.indexLevels; level >= 1; --level) {
    auto bytes = m_file.block(number);
    const int entries = bytes ? m_file.rowsIn(*bytes) : -1;
    if (entries < 1) return std::nullopt;
    // Keys ascend, and an entry above names the first key below it.
    if (level < h.indexLevels && entryKey(*bytes, 0) != firstKey) return std::nullopt;
    for (int i = 1; i < entries; ++i)
      if (compareKeys(entryKey(*bytes, i - 1), entryKey(*bytes, i)) >= 0) return std::nullopt;
    if (counted >= 0) {
      // Below an entry that is not capped none is, and they add up to it.
      qint64 sum = 0;
      for (int i = 0; i < entries; ++i) {
        const auto n = count(*bytes, i);
        if (!n || *n < 1 || *n >= kMostCount) return std::nullopt;
        sum += *n;
      }
      if (sum != counted) return std::nullopt;
    }
    int chosen = -1;
    for (int i = 0; i < entries && chosen < 0; ++i) {
      const auto n = entryRows(*bytes, i, level, reads);
      if (!n) return std::nullopt;
      if (row - way.before < *n)
        chosen = i;
      else
        way.before += *n;
    }
    if (chosen < 0) return std::nullopt;
    way.path.steps.push_back({number, chosen, *bytes});
    firstKey = entryKey(*bytes, chosen);
    const auto n = count(*bytes, chosen);
    counted = *n < kMostCount ? *n : -1;
    if (level > 1) {
      const auto next = child(*bytes, chosen);
      if (!next) return std::nullopt;
      number = *next;
    }
  }
  return way;
}

std::optional<qint64> PrimaryTree::rows() const {
  const Header& h = m_file.header;
  if (h.indexLevels < 1 || h.indexLevels > kMostLevels) return std::nullopt;
  auto root = m_file.block(h.indexRoot);
  const int entries = root ? m_file.rowsIn(*root) : -1;
  if (entries < 1) return std::nullopt;
  int reads = 0;
  return rowsOf(*root, entries, h.indexLevels, reads);
}

const char* PrimaryTree::entry(const QByteArray& bytes, int i) const {
  return bytes.constData() + kBlockHeaderSize + i * m_file.header.recordSize;
}

QByteArray PrimaryTree::entryKey(const QByteArray& bytes, int i) const {
  return QByteArray(entry(bytes, i), keySize());
}

std::optional<PrimaryTree> openTree(const QString& path, int keySize) {
  const QString indexPath = companionFile(path, QStringLiteral("PX"));
  if (indexPath.isEmpty()) return std::nullopt;
  return openTreeFile(indexPath, keySize);
}

std::optional<PrimaryTree> openTreeFile(const QString& indexPath, int keySize) {
  auto file = openBlocked(indexPath);
  if (!file || !isIndexLike(file->header.fileType) || file->header.recordSize != keySize + 6)
    return std::nullopt;
  return PrimaryTree(std::move(*file));
}

}  // namespace host::paradox
