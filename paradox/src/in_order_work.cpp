#include "paradox/src/in_order_work.h"

#include <sched.h>

#include <algorithm>

namespace host::paradox {

namespace {

constexpr int kMostThreads = 8;

}  // namespace

int workThreads(qint64 blocks, int blockSize) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  const int cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
  const qint64 batches = blocks * std::max(blockSize, 1) / kWorkBatchBytes;
  return int(std::clamp<qint64>(std::min<qint64>(cores, batches), 1, kMostThreads));
}

}  // namespace host::paradox
