#include "bench/table_window/raw_blocks.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <cstring>
#include <vector>

namespace {

int le16(const unsigned char* p) { return p[0] | p[1] << 8; }

struct RawTable {
  int fd = -1;
  int recordSize = 0, headerSize = 0, blockSize = 0, firstBlock = 0, lastBlock = 0;
  std::vector<unsigned char> header;
  ~RawTable() {
    if (fd >= 0) close(fd);
  }
  bool open(const QString& path) {
    fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    unsigned char start[0x58];
    if (fd < 0 || pread(fd, start, sizeof start, 0) != ssize_t(sizeof start)) return false;
    recordSize = le16(start);
    headerSize = le16(start + 2);
    blockSize = start[5] * 1024;
    firstBlock = le16(start + 0x0E);
    lastBlock = le16(start + 0x10);
    header.resize(std::size_t(headerSize));  // the field list, as any reader reads it
    return pread(fd, header.data(), header.size(), 0) == ssize_t(header.size());
  }
  // Copies out up to `rows` records from block `number` on, following `link`
  // (0: next, 2: previous); answers how many.
  long copy(int number, int rows, int link) {
    std::vector<unsigned char> block(static_cast<std::size_t>(blockSize));
    std::vector<unsigned char> records;
    long copied = 0;
    while (number != 0 && copied < rows) {
      const off_t at = off_t(headerSize) + off_t(number - 1) * blockSize;
      if (pread(fd, block.data(), block.size(), at) != ssize_t(block.size())) return -1;
      const int used = short(le16(block.data() + 4));
      const int held = used < 0 ? 0 : used / recordSize + 1;
      records.insert(records.end(), block.begin() + 6, block.begin() + 6 + held * recordSize);
      copied += held;
      number = le16(block.data() + link);
    }
    return copied;
  }
};

}  // namespace

long rawFirstScreen(const QString& path, int rows) {
  RawTable table;
  return table.open(path) ? table.copy(table.firstBlock, rows, 0) : -1;
}

long rawLastScreen(const QString& path, int rows) {
  RawTable table;
  return table.open(path) ? table.copy(table.lastBlock, rows, 2) : -1;
}
