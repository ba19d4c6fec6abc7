#include "paradox/src/primary_index.h"

#include <vector>

#include "paradox/block_chain.h"
#include "paradox/paradox_crypt.h"
#include "paradox/paradox_format.h"
#include "paradox/paradox_values.h"

namespace host::paradox {

namespace {

constexpr int kMaxLevels = 8;

struct Reader {
  ByteSource& source;
  const QString& fileName;
  const Header& header;
  int keySize;
  std::vector<bool> visited;
  PrimaryIndex index;

  Status damaged(const QString& why) const {
    return Status::error(Status::Code::Damaged,
                         QStringLiteral("%1 is damaged: %2.").arg(fileName, why));
  }

  Status walk(int number, int level) {
    if (number < 1 || number > header.fileBlocks || visited[size_t(number)])
      return damaged(QStringLiteral("it points to block %1").arg(number));
    visited[size_t(number)] = true;
    QByteArray block;
    if (!source.readInto(qint64(header.headerSize) + qint64(number - 1) * header.blockSize,
                         header.blockSize, block))
      return damaged(QStringLiteral("block %1 is cut short").arg(number));
    if (header.encryption != 0)
      decryptTableBlock(block.data(), header.blockSize, header.encryption, number);
    const BlockChain::Head head =
        BlockChain::parseHead(block.constData(), header.recordSize, header.blockSize);
    if (head.used < 0) return Status::ok();
    if (head.rows < 0) return damaged(QStringLiteral("block %1 has a bad size").arg(number));
    const int rows = head.rows;
    for (int r = 0; r < rows; ++r) {
      const char* p = block.constData() + kBlockHeaderSize + r * header.recordSize;
      const auto child = decodeShort(p + keySize);
      const auto count = decodeShort(p + keySize + 2);
      if (!child || !count || *count < 0)
        return damaged(QStringLiteral("an entry of block %1 is bad").arg(number));
      if (level > 1) {
        const Status s = walk(*child, level - 1);
        if (!s) return s;
      } else {
        index.dataBlocks.append({QByteArray(p, keySize), *child, *count});
      }
    }
    return Status::ok();
  }
};

}  // namespace

Result<PrimaryIndex> readPrimaryIndex(ByteSource& source, const QString& fileName) {
  auto header = readHeader(source, fileName);
  if (!header) return header.status();
  if (!isIndexLike(header->fileType))
    return Status::error(Status::Code::Damaged,
                         QStringLiteral("%1 is not a primary index.").arg(fileName));
  if (header->indexLevels > kMaxLevels)
    return Status::error(Status::Code::Damaged,
                         QStringLiteral("%1 is damaged: too many levels.").arg(fileName));
  Reader reader{source, fileName, *header, header->recordSize - 6, {}, {}};
  reader.visited.assign(size_t(header->fileBlocks) + 1, false);
  reader.index.levels = header->indexLevels;
  reader.index.keyFields = int(header->fields.size());
  if (header->indexLevels > 0) {
    const Status s = reader.walk(header->indexRoot, header->indexLevels);
    if (!s) return s;
  }
  return reader.index;
}

}  // namespace host::paradox
