#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

#include "paradox/foreign_table.h"
#include "paradox/status.h"

namespace migrate {

// What the rows sent add up to.
struct StreamTotals {
  qint64 rows = 0;
  quint64 hashSum = 0;  // the rows' hashes summed, wrapping at 2^64
  qint64 roundedMoney = 0;
  qint64 highestAutoIncrement = 0;  // 0 when none
};

// The rows of the Paradox table at `path` as binary COPY tuples, made on
// several threads, each reading its own runs of rows through a reader of
// its own, and handed out in table order. Each thread holds at most two
// buffers of about kPartBytes, so memory stays flat whatever the table's
// size.
class RowStream {
 public:
  static constexpr qsizetype kPartBytes = 256 * 1024;

  RowStream(const QString& path, const host::ForeignOpenOptions& options, qint64 rows, int threads);
  ~RowStream();  // stops the threads
  RowStream(const RowStream&) = delete;
  RowStream& operator=(const RowStream&) = delete;

  // The next tuples in table order; an empty buffer once every row is out.
  // A row that cannot be read or encoded fails (Damaged, naming it).
  host::Result<QByteArray> next();
  // Once next() gave the empty buffer.
  const StreamTotals& totals() const { return m_totals; }

 private:
  struct Impl;
  std::unique_ptr<Impl> m;
  StreamTotals m_totals;
};

}  // namespace migrate
