#pragma once

#include <QByteArray>

// Verifies the table made of these files (an empty one is missing), then
// repairs it and verifies the repaired table; aborts when the repaired
// table is not sound, so libFuzzer keeps the input.
void verifyAndRepair(const QByteArray& table, const QByteArray& blobs);

// Verifies a table whose primary index is `primary`. (A repair never reads
// the old index, so it would only repair the same table again.)
void verifyWithIndex(const QByteArray& table, const QByteArray& primary);

// A table our writer makes, for targets that fuzz the files beside it:
// `keyed` gives 200 rows of Id (Long, the key) and Name (A20), otherwise
// one row of Id and Notes (Memo 10) whose notes live in the .MB.
QByteArray madeTable(bool keyed);
