#include "bench/table_window/raw_blocks.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cstring>
#include <variant>
#include <vector>

namespace {

int le16(const unsigned char* p) { return p[0] | p[1] << 8; }

quint64 bigEndian(const unsigned char* p, int n) {
  quint64 v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | p[i];
  return v;
}

// One decoded value, as plainly as C++ holds it: text as the QString any Qt
// program paints, numbers and days as numbers, a blank field as nothing.
using Cell = std::variant<std::monostate, qint64, double, QString>;

struct Field {
  int type = 0;
  int size = 0;
};

// The value of one field, for the types the benchmark's table has
// (alpha, long, date, money, logical, short); other types stay blank.
Cell decode(const Field& f, const unsigned char* p) {
  if (std::all_of(p, p + f.size, [](unsigned char c) { return c == 0; })) return {};
  switch (f.type) {
    case 0x01:  // alpha: Latin-1 costs no more than any code page's table
      return QString::fromLatin1(reinterpret_cast<const char*>(p), std::find(p, p + f.size, 0) - p);
    case 0x02:  // date, in days
    case 0x04:  // long
      return qint64(qint32(quint32(bigEndian(p, 4) ^ 0x80000000u)));
    case 0x03:
      return qint64(qint16(quint16(bigEndian(p, 2) ^ 0x8000)));
    case 0x05:  // money
    case 0x06: {
      quint64 bits = bigEndian(p, 8);
      bits = (bits >> 63) ? bits & ~(quint64(1) << 63) : ~bits;
      double value;
      std::memcpy(&value, &bits, 8);
      return value;
    }
    case 0x09:
      return qint64((p[0] & 0x7F) != 0);
    default:
      return {};
  }
}

struct RawTable {
  int fd = -1;
  int recordSize = 0, headerSize = 0, blockSize = 0, firstBlock = 0, lastBlock = 0;
  std::vector<unsigned char> header;
  std::vector<Field> fields;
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
    if (pread(fd, header.data(), header.size(), 0) != ssize_t(header.size())) return false;
    const int count = le16(header.data() + 0x21);
    const std::size_t list = header[0x39] >= 5 ? 0x78 : 0x58;
    if (list + std::size_t(count) * 2 > header.size()) return false;
    for (int i = 0; i < count; ++i)
      fields.push_back({header[list + 2 * i], header[list + 2 * i + 1]});
    return true;
  }
  // Reads blocks from `number` on, following `link` (0: next, 2: previous),
  // until they hold `rows` records; decodes the `rows` records nearest the
  // start (`fromEnd` false) or the end of the table.
  std::vector<std::vector<Cell>> screen(int number, int rows, int link, bool fromEnd) {
    std::vector<std::vector<unsigned char>> blocks;  // in the order read
    long held = 0;
    while (number != 0 && held < rows) {
      std::vector<unsigned char> block(static_cast<std::size_t>(blockSize));
      const off_t at = off_t(headerSize) + off_t(number - 1) * blockSize;
      if (pread(fd, block.data(), block.size(), at) != ssize_t(block.size())) return {};
      const int used = short(le16(block.data() + 4));
      held += used < 0 ? 0 : used / recordSize + 1;
      number = le16(block.data() + link);
      blocks.push_back(std::move(block));
    }
    if (fromEnd) std::reverse(blocks.begin(), blocks.end());
    std::vector<const unsigned char*> records;
    for (const auto& block : blocks) {
      const int used = short(le16(block.data() + 4));
      for (int r = 0; used >= 0 && r <= used / recordSize; ++r)
        records.push_back(block.data() + 6 + std::size_t(r) * recordSize);
    }
    const std::size_t shown = std::min(records.size(), std::size_t(rows));
    const std::size_t from = fromEnd ? records.size() - shown : 0;
    std::vector<std::vector<Cell>> decoded;
    decoded.reserve(shown);
    for (std::size_t r = from; r < from + shown; ++r) {
      std::vector<Cell> row;
      row.reserve(fields.size());
      const unsigned char* p = records[r];
      for (const Field& f : fields) {
        row.push_back(decode(f, p));
        p += f.size;
      }
      decoded.push_back(std::move(row));
    }
    return decoded;
  }
};

std::vector<std::vector<Cell>> rawScreen(const QString& path, int rows, bool last) {
  RawTable table;
  if (!table.open(path)) return {};
  return last ? table.screen(table.lastBlock, rows, 2, true)
              : table.screen(table.firstBlock, rows, 0, false);
}

QString cellText(const Cell& cell) {
  if (const auto* text = std::get_if<QString>(&cell)) return *text;
  if (const auto* number = std::get_if<qint64>(&cell)) return QString::number(*number);
  if (const auto* real = std::get_if<double>(&cell)) return QString::number(*real);
  return QString();
}

}  // namespace

long rawFirstScreen(const QString& path, int rows) {
  const auto decoded = rawScreen(path, rows, false);
  return decoded.empty() ? -1 : long(decoded.size());
}

long rawLastScreen(const QString& path, int rows) {
  const auto decoded = rawScreen(path, rows, true);
  return decoded.empty() ? -1 : long(decoded.size());
}

std::vector<QStringList> rawScreenTexts(const QString& path, int rows, bool last) {
  std::vector<QStringList> texts;
  for (const auto& row : rawScreen(path, rows, last)) {
    QStringList line;
    for (const Cell& cell : row) line << cellText(cell);
    texts.push_back(line);
  }
  return texts;
}
