#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>

#include "paradox/block_chain.h"
#include "paradox/paradox_crypt.h"
#include "paradox/paradox_values.h"
#include "paradox/src/writer_parts.h"

namespace host::paradox {

namespace {

constexpr int kIndexBlockKb = 2;

}  // namespace

using namespace writer;

Status TableWriter::Impl::writeIndex() {
  // Level 1 lists the data blocks; each level above lists the blocks of the
  // one below, until one block (the root) holds them all. The root is block
  // 1 and the chain runs from the top level down.
  const QByteArray& templateBytes = options.indexHeaderTemplate;
  Header s;
  s.recordSize = keySize + 6;
  s.blockSize =
      (templateBytes.size() >= kCommonHeaderSize ? quint8(templateBytes[0x05]) : kIndexBlockKb) *
      1024;
  if (s.blockSize == 0) s.blockSize = kIndexBlockKb * 1024;
  while ((s.blockSize - kBlockHeaderSize) / s.recordSize < 2) s.blockSize *= 2;
  const int perIndexBlock = (s.blockSize - kBlockHeaderSize) / s.recordSize;
  std::vector<std::vector<IndexEntry>> levels{leaves};
  while (levels.back().size() > size_t(perIndexBlock)) {
    std::vector<IndexEntry> up;
    const auto& below = levels.back();
    for (size_t i = 0; i < below.size(); i += size_t(perIndexBlock)) {
      int rows = 0;
      for (size_t j = i; j < qMin(below.size(), i + size_t(perIndexBlock)); ++j)
        rows += below[j].rows;
      up.push_back({below[i].key, 0, rows});
    }
    levels.push_back(std::move(up));
  }
  std::reverse(levels.begin(), levels.end());
  // Number the blocks top-down, then point each entry at its child block.
  std::vector<int> firstBlockOfLevel;
  int blockCount = 0;
  for (const auto& level : levels) {
    firstBlockOfLevel.push_back(blockCount + 1);
    blockCount += int((level.size() + size_t(perIndexBlock) - 1) / size_t(perIndexBlock));
  }
  if (levels.empty() || levels.front().empty()) blockCount = 0;
  for (size_t l = 0; l + 1 < levels.size(); ++l)
    for (size_t i = 0; i < levels[l].size(); ++i)
      levels[l][i].block = firstBlockOfLevel[l + 1] + int(i);

  const bool fresh = templateBytes.size() < kCommonHeaderSize;
  const quint8 indexVersion = fresh ? version : quint8(templateBytes[0x39]);
  const int neededHeader =
      kCommonHeaderSize + 2 * def.keyFields + 4 + tableNameLength(indexVersion);
  s.headerSize = fresh ? kHeaderUnit : qMax<int>(le16(templateBytes.constData() + 2), neededHeader);
  s.fileBlocks = blockCount;
  s.indexRoot = blockCount > 0 ? 1 : 0;
  s.indexLevels = blockCount > 0 ? int(levels.size()) : 0;
  s.autoIncrement = 1;
  for (const auto& level : levels) s.records += qint64(level.size());
  QByteArray header = fresh ? freshHeader(s.headerSize, kPrimaryIndex, indexVersion)
                            : fromTemplate(templateBytes, s.headerSize);
  std::memset(header.data() + kCommonHeaderSize, 0, size_t(header.size() - kCommonHeaderSize));
  putCommonHeader(header.data(), s, def.keyFields, 0);
  if (fresh) header[0x04] = char(kPrimaryIndex);
  const quint32 key =
      fresh ? options.encryptionKey
            : (templateEncrypted(templateBytes) ? le32(templateBytes.constData() + 0x25) : 0);
  if (fresh || key != 0) putLe32(header.data() + 0x25, key);
  int pos = kCommonHeaderSize;
  for (int i = 0; i < def.keyFields; ++i) {
    header[pos++] = char(layout[size_t(i)].code);
    header[pos++] =
        char(layout[size_t(i)].code == kBcd ? layout[size_t(i)].decimals : layout[size_t(i)].size);
  }
  pos += 4;
  QByteArray name = fresh ? codePage->encode(QFileInfo(indexPath).fileName())
                          : templateTableName(templateBytes, true);
  name = name.left(tableNameLength(indexVersion) - 1);
  std::memcpy(header.data() + pos, name.constData(), size_t(name.size()));
  if (fresh) putLe16(header.data() + 0x51, quint16(pos + tableNameLength(indexVersion)));

  QFile file(indexPath);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered) ||
      file.write(header) != header.size())
    return ioError(file);
  int number = 0;
  for (const auto& level : levels) {
    for (size_t i = 0; i < level.size(); i += size_t(perIndexBlock)) {
      ++number;
      QByteArray b(s.blockSize, '\0');
      const int rows = int(qMin(level.size() - i, size_t(perIndexBlock)));
      BlockChain::putHead(b.data(), number < blockCount ? number + 1 : 0, number - 1, rows,
                          s.recordSize);
      for (int r = 0; r < rows; ++r) {
        const IndexEntry& e = level[i + size_t(r)];
        char* p = b.data() + kBlockHeaderSize + r * s.recordSize;
        std::memcpy(p, e.key.constData(), size_t(keySize));
        encodeShort(p + keySize, qint16(e.block));
        encodeShort(p + keySize + 2, qint16(qMin(e.rows, 32767)));
        encodeShort(p + keySize + 4, 0);
      }
      if (key != 0) encryptTableBlock(b.data(), s.blockSize, key, number);
      if (file.write(b) != b.size()) return ioError(file);
    }
  }
  if (!file.flush()) return ioError(file);
  return Status::ok();
}

}  // namespace host::paradox
