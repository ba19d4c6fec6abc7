#pragma once

#include <QString>
#include <functional>

#include "paradox/paradox_table.h"
#include "paradox/status.h"
#include "tools/vardeck/migrate/pg_link.h"

namespace migrate {

// Told how many bytes of rows have gone to the server so far.
using LoadProgress = std::function<void(qint64 bytes)>;

struct LoadedRows {
  qint64 rows = 0;
  qint64 highestAutoIncrement = 0;  // 0 when the table has none
  QString checksum;                 // the sum of every row's hash, in decimal
  qint64 roundedMoney = 0;          // money values that were rounded to kMoneyScale decimals
};

// Creates `qualified` (a quoted schema.table) with the columns of `table`
// (opened from `path` with `options`) and copies every row in through a
// binary COPY, the rows read and encoded on `threads` threads (RowStream).
// Then counts and checksums the rows on the server and refuses (Damaged)
// when either differs from what was sent. Runs inside the caller's
// transaction, which is rolled back on any failure.
host::Result<LoadedRows> loadRows(PgLink& link, const QString& qualified,
                                  const host::paradox::ParadoxTable& table, const QString& path,
                                  const host::ForeignOpenOptions& options, int threads,
                                  const LoadProgress& progress);

// The SQL that gives count(*) and the checksum of `qualified`'s rows: the
// sum, modulo 2^60, of the top 60 bits of each row's MD5 in record_send()'s
// form (RowHasher on this side).
QString checksumQuery(const QString& qualified);

}  // namespace migrate
