#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "paradox/block_chain.h"
#include "paradox/byte_source.h"
#include "paradox/paradox_format.h"

namespace host::paradox {

// The whole chain of a table's data blocks in order, read on a thread of its
// own from a source of its own, so that a jump far from the rows read so far
// finds its block at once on a table with no index to go down. It is made
// only when the chain adds up as a walk from the front finds it: each block
// links back to the one before, none comes twice, the last is the header's
// and the rows are the header's count; else there is none. At most 65,535
// blocks of 10 bytes each are kept.
class ChainMap {
 public:
  // Where a row lies: its block, with the blocks the chain has before and
  // after it (0 at the ends), which its head must name when it is read.
  struct Place {
    BlockChain::Span span;
    int previous = 0;
    int next = 0;
  };

  ChainMap(std::unique_ptr<ByteSource> source, const Header& header);
  // Stops the reading and waits for it.
  ~ChainMap();
  ChainMap(const ChainMap&) = delete;
  ChainMap& operator=(const ChainMap&) = delete;

  // Whether the reading is over, the map made or not.
  bool ready() const { return m_state.load() != kMaking; }
  // Nothing until the map is made, and when it could not be.
  std::optional<Place> find(qint64 row) const;

 private:
  enum State { kMaking, kMade, kNone };
  // On the worker, which holds its own copy of `header`.
  void make(std::unique_ptr<ByteSource> source, const Header& header);
  // Reads the heads of blocks `first` to `last` into `heads`. Slices are
  // read side by side from one source: a file's reads are preads and
  // memory's copies, which may run at once.
  void readHeads(ByteSource& source, const Header& h, int first, int last,
                 std::vector<BlockChain::Head>& heads) const;
  // The chain from the heads of every block (numbered from 1, next and
  // previous, -1 rows for a head that does not add up).
  bool follow(const Header& h, const std::vector<BlockChain::Head>& heads);

  std::atomic<bool> m_stop{false};
  std::atomic<int> m_state{kMaking};
  std::vector<quint16> m_blocks;  // in chain order
  std::vector<qint64> m_firstRows;
  qint64 m_rows = 0;
  std::thread m_worker;
};

}  // namespace host::paradox
