#include "paradox/src/salvage_source.h"

#include <cstring>

#include "paradox/block_chain.h"
#include "paradox/paradox_crypt.h"

namespace host::paradox {

SalvageSource::SalvageSource(TableScan& scan, std::vector<Block> blocks) : m_scan(scan) {
  for (Block& block : blocks)
    if (!block.chosen.empty()) m_blocks.push_back(std::move(block));
  const Header& h = scan.header();
  m_header = scan.headerBytes().left(h.headerSize);
  m_header.append(QByteArray(h.headerSize - m_header.size(), '\0'));
  qint64 records = 0;
  for (const Block& block : m_blocks) records += qint64(block.chosen.size());
  const int count = int(m_blocks.size());
  char* p = m_header.data();
  putLe32(p + 0x06, quint32(records));
  putLe16(p + 0x0A, quint16(count));
  putLe16(p + 0x0C, quint16(count));
  putLe16(p + 0x0E, quint16(count > 0 ? 1 : 0));
  putLe16(p + 0x10, quint16(count));
}

qint64 SalvageSource::size() const {
  const Header& h = m_scan.header();
  return qint64(h.headerSize) + qint64(m_blocks.size()) * h.blockSize;
}

bool SalvageSource::build(int index) {
  if (index == m_built) return true;
  const Header& h = m_scan.header();
  const Block& block = m_blocks[size_t(index)];
  auto read = m_scan.readBlock(block.number);
  if (!read) return false;
  QByteArray& original = read.value();
  for (const Patch& patch : block.patches) {
    std::memcpy(original.data() + kBlockHeaderSize + patch.slot * h.recordSize + patch.offset,
                patch.bytes.constData(), size_t(patch.bytes.size()));
  }
  m_block = QByteArray(h.blockSize, '\0');
  char* p = m_block.data();
  for (size_t i = 0; i < block.chosen.size(); ++i) {
    std::memcpy(p + kBlockHeaderSize + qsizetype(i) * h.recordSize,
                original.constData() + kBlockHeaderSize + block.chosen[i] * h.recordSize,
                size_t(h.recordSize));
  }
  const int number = index + 1;
  BlockChain::putHead(p, number < int(m_blocks.size()) ? number + 1 : 0, number - 1,
                      int(block.chosen.size()), h.recordSize);
  if (h.encryption != 0) encryptTableBlock(p, h.blockSize, h.encryption, number);
  m_built = index;
  return true;
}

bool SalvageSource::read(qint64 offset, char* buffer, qint64 length) {
  if (offset < 0 || length < 0 || offset > size() || length > size() - offset) return false;
  const Header& h = m_scan.header();
  while (length > 0) {
    qint64 taken;
    if (offset < h.headerSize) {
      taken = qMin<qint64>(length, h.headerSize - offset);
      std::memcpy(buffer, m_header.constData() + offset, size_t(taken));
    } else {
      const qint64 inData = offset - h.headerSize;
      const int index = int(inData / h.blockSize);
      const qint64 within = inData % h.blockSize;
      if (!build(index)) return false;
      taken = qMin<qint64>(length, h.blockSize - within);
      std::memcpy(buffer, m_block.constData() + within, size_t(taken));
    }
    buffer += taken;
    offset += taken;
    length -= taken;
  }
  return true;
}

}  // namespace host::paradox
