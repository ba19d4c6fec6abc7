#pragma once

#include <QString>
#include <functional>

#include "host/status.h"
#include "host/tables/paradox/paradox_table.h"
#include "tools/vardeck/migrate/pg_link.h"

namespace migrate {

// Told how many rows have gone so far.
using RowProgress = std::function<void(qint64 rows)>;

struct LoadedRows {
  qint64 rows = 0;
  QString checksum;        // the sum of every row's hash, in decimal
  qint64 roundedMoney = 0;  // money values that were rounded to kMoneyScale decimals
};

// Creates `qualified` (a quoted schema.table) with the table's columns and
// copies every row in through a binary COPY, holding one buffer of rows at
// a time. Then counts and checksums the rows on the server and refuses
// (Damaged) when either differs from what was sent. Runs inside the
// caller's transaction, which is rolled back on any failure.
host::Result<LoadedRows> loadRows(PgLink& link, const QString& qualified,
                                  host::paradox::ParadoxTable& table,
                                  const RowProgress& progress);

// The SQL that gives count(*) and the checksum of `qualified`'s rows.
QString checksumQuery(PgLink& link, const QString& qualified, const host::TableDef& def);

}  // namespace migrate
