#include "paradox/src/chain_map.h"

#include <algorithm>
#include <system_error>

#include "paradox/paradox_crypt.h"

namespace host::paradox {

namespace {

constexpr qint64 kRunBytes = 1024 * 1024;
constexpr int kSliceBlocks = 512;
constexpr int kMostSlices = 4;

}  // namespace

ChainMap::ChainMap(std::unique_ptr<ByteSource> source, const Header& header) {
  try {
    m_worker = std::thread(&ChainMap::make, this, std::move(source), header);
  } catch (const std::system_error&) {
    m_state = kNone;  // no thread to be had: far jumps walk
  }
}

ChainMap::~ChainMap() {
  m_stop = true;
  if (m_worker.joinable()) m_worker.join();
}

void ChainMap::make(std::unique_ptr<ByteSource> source, const Header& h) {
  const int blocks = h.fileBlocks;
  // A head left unread (past the end of the file) adds up to nothing.
  std::vector<BlockChain::Head> heads(std::size_t(blocks) + 1, BlockChain::Head{0, 0, -1});
  // A large table's heads are read in slices side by side, so the map is
  // there about when the window first shows; a slice without a thread of
  // its own is read here.
  const int slices = std::clamp(blocks / kSliceBlocks, 1, kMostSlices);
  const int perSlice = (blocks + slices - 1) / slices;
  std::vector<std::thread> helpers;
  for (int s = 1; s < slices; ++s) {
    const int first = 1 + s * perSlice, last = std::min(blocks, (s + 1) * perSlice);
    try {
      helpers.emplace_back([&, first, last] { readHeads(*source, h, first, last, heads); });
    } catch (const std::system_error&) {
      readHeads(*source, h, first, last, heads);
    }
  }
  readHeads(*source, h, 1, std::min(blocks, perSlice), heads);
  for (std::thread& helper : helpers) helper.join();
  if (!m_stop && follow(h, heads)) {
    m_state = kMade;
    return;
  }
  m_blocks = {};
  m_firstRows = {};
  m_state = kNone;
}

void ChainMap::readHeads(ByteSource& source, const Header& h, int first, int last,
                         std::vector<BlockChain::Head>& heads) const {
  // An encrypted head decrypts with the 256-byte chunk it begins.
  const int headSize = h.encryption != 0 ? std::min(256, h.blockSize) : kBlockHeaderSize;
  const int perRun = int(std::max<qint64>(1, kRunBytes / h.blockSize));
  QByteArray run, head;
  for (int from = first; from <= last && !m_stop; from += perRun) {
    const int to = std::min(last, from + perRun - 1);
    const qint64 at = qint64(h.headerSize) + qint64(from - 1) * h.blockSize;
    const qint64 length = std::min<qint64>(qint64(to - from + 1) * h.blockSize, source.size() - at);
    if (length <= 0 || !source.readInto(at, length, run)) return;
    for (int n = from; n <= to; ++n) {
      const qint64 offset = qint64(n - from) * h.blockSize;
      if (offset + headSize > run.size()) return;
      const char* p = run.constData() + offset;
      if (h.encryption != 0) {
        head = QByteArray(p, headSize);
        decryptTableBlock(head.data(), headSize, h.encryption, n);
        p = head.constData();
      }
      heads[std::size_t(n)] = BlockChain::parseHead(p, h.recordSize, h.blockSize);
    }
  }
}

bool ChainMap::follow(const Header& h, const std::vector<BlockChain::Head>& heads) {
  std::vector<bool> seen(heads.size(), false);
  qint64 rows = 0;
  int cameFrom = 0;
  for (int n = h.records > 0 ? h.firstBlock : 0; n != 0; n = heads[std::size_t(n)].next) {
    if (n < 1 || n >= int(heads.size()) || seen[std::size_t(n)]) return false;
    const BlockChain::Head& head = heads[std::size_t(n)];
    if (head.previous != cameFrom || head.rows < 0) return false;
    seen[std::size_t(n)] = true;
    m_blocks.push_back(quint16(n));
    m_firstRows.push_back(rows);
    rows += head.rows;
    cameFrom = n;
  }
  m_rows = rows;
  return rows == h.records && rows > 0 && cameFrom == h.lastBlock;
}

std::optional<ChainMap::Place> ChainMap::find(qint64 row) const {
  if (m_state.load() != kMade || row < 0 || row >= m_rows) return std::nullopt;
  // The last block that starts at or before the row: empty ones before it
  // start where it does.
  const auto at = std::upper_bound(m_firstRows.begin(), m_firstRows.end(), row) - 1;
  const std::size_t i = std::size_t(at - m_firstRows.begin());
  const qint64 end = i + 1 < m_firstRows.size() ? m_firstRows[i + 1] : m_rows;
  Place place;
  place.span = {m_blocks[i], *at, int(end - *at)};
  place.previous = i > 0 ? m_blocks[i - 1] : 0;
  place.next = i + 1 < m_blocks.size() ? m_blocks[i + 1] : 0;
  return place;
}

}  // namespace host::paradox
