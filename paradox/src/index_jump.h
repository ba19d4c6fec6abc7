#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "paradox/block_chain.h"
#include "paradox/paradox_format.h"

namespace host::paradox {

class PrimaryTree;

// The block of a keyed table that holds a row, found down the table's
// primary index by the rows its entries count, a few block reads however
// far the row lies along the chain. The index is believed only where it
// agrees with the table: its counts add up to the header's, and the block
// it leads to holds the entry's rows and first key, lies in the chain with
// the neighbours the index names beside it, and is the first or the last
// exactly when the counts say so. Once it disagrees, it is asked no more.
class IndexJump {
 public:
  // The first `size` bytes of a data block's first record.
  using FirstKey = std::function<std::optional<QByteArray>(int number, int size)>;
  // `head` reads data blocks' heads as the chain's reader does.
  IndexJump(QString tablePath, const Header& header, BlockChain::HeadReader head,
            FirstKey firstKey);
  ~IndexJump();

  std::optional<BlockChain::Span> find(qint64 row);
  // Whether the index is there and its counts add up to the table's.
  bool trusted();

 private:
  std::optional<BlockChain::Span> distrust();

  QString m_path;
  qint64 m_records = 0;
  int m_fileBlocks = 0;
  int m_firstBlock = 0;
  int m_lastBlock = 0;
  int m_keySize = 0;
  BlockChain::HeadReader m_head;
  FirstKey m_firstKey;
  enum class State { Untried, Trusted, Distrusted } m_state = State::Untried;
  std::unique_ptr<PrimaryTree> m_tree;
};

}  // namespace host::paradox
