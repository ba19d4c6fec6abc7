#pragma once

#include <QByteArray>
#include <vector>

namespace host::paradox {

// The buffers of the blocks a walk along the chain hands to checking
// threads, used again once the threads are done with them, so that the
// blocks cross without a copy and the memory stays that of a few batches.
class BlockBuffers {
 public:
  // `headsOnly`: the walk hands over no bytes (TableScan::walksHeadsOnly),
  // and each block is read into a buffer of `blockSize` bytes on a thread.
  BlockBuffers(bool headsOnly, int blockSize) : m_headsOnly(headsOnly), m_blockSize(blockSize) {}

  // The buffer for the block the walk handed over in `bytes`: those bytes,
  // `bytes` left holding a spare; or one to read the block into, made here
  // so that the thread that fills it takes no memory of its own.
  QByteArray take(QByteArray& bytes);
  // Buffers the threads are done with.
  void giveBack(std::vector<QByteArray>& buffers);
  // Lets the spares go.
  void release() { m_spare = {}; }

 private:
  bool m_headsOnly;
  int m_blockSize;
  std::vector<QByteArray> m_spare;
};

}  // namespace host::paradox
