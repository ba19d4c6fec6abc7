#include "paradox/src/index_jump.h"

#include "paradox/src/block_files.h"

namespace host::paradox {

IndexJump::IndexJump(QString tablePath, const Header& header, BlockChain::HeadReader head,
                     FirstKey firstKey)
    : m_path(std::move(tablePath)),
      m_records(header.records),
      m_fileBlocks(header.fileBlocks),
      m_firstBlock(header.firstBlock),
      m_lastBlock(header.lastBlock),
      m_head(std::move(head)),
      m_firstKey(std::move(firstKey)) {
  for (int i = 0; i < header.keyFields && i < header.fields.size(); ++i)
    m_keySize += header.fields[i].size;
}

IndexJump::~IndexJump() = default;

bool IndexJump::trusted() {
  if (m_state == State::Untried) {
    m_state = State::Distrusted;
    // Opened on the first far jump: most tables are only read in order.
    if (auto tree = openTree(m_path, m_keySize); tree && tree->rows() == m_records) {
      m_tree = std::make_unique<PrimaryTree>(std::move(*tree));
      m_state = State::Trusted;
    }
  }
  return m_state == State::Trusted;
}

std::optional<BlockChain::Span> IndexJump::distrust() {
  m_state = State::Distrusted;
  m_tree.reset();
  return std::nullopt;
}

std::optional<BlockChain::Span> IndexJump::find(qint64 row) {
  if (!trusted()) return std::nullopt;
  auto way = m_tree->descendToRow(row);
  if (!way) return distrust();
  const IndexPath::Step& leaf = way->path.steps.back();
  const auto number = m_tree->child(leaf.bytes, leaf.entry);
  const auto rows = m_tree->count(leaf.bytes, leaf.entry);
  if (!number || !rows || *number < 1 || *number > m_fileBlocks) return distrust();
  auto head = m_head(*number, true);
  if (!head || head->rows != *rows) return distrust();
  auto key = m_firstKey(*number, m_keySize);
  if (!key || !m_tree->names(way->path, *number, *rows, *key)) return distrust();
  const qint64 before = way->before;
  const bool first = before == 0, last = before + *rows == m_records;
  if ((head->previous == 0) != first || (head->next == 0) != last ||
      (first && *number != m_firstBlock) || (last && *number != m_lastBlock))
    return distrust();
  // Each neighbour links back, and where the same index block names it,
  // it is that entry's block with that entry's rows.
  const int entries = m_tree->entries(leaf.bytes);
  const auto besideAgrees = [&](int other, int side) {
    auto beside = m_head(other, false);
    if (!beside || (side < 0 ? beside->next : beside->previous) != *number) return false;
    const int entry = leaf.entry + side;
    return entry < 0 || entry >= entries ||
           (m_tree->child(leaf.bytes, entry) == other &&
            m_tree->count(leaf.bytes, entry) == beside->rows);
  };
  if ((!first && !besideAgrees(head->previous, -1)) || (!last && !besideAgrees(head->next, 1)))
    return distrust();
  return BlockChain::Span{*number, before, *rows};
}

}  // namespace host::paradox
