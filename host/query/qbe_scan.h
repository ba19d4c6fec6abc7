#pragma once

#include <QList>
#include <memory>
#include <optional>

#include "host/query/filter_rows.h"
#include "host/tables/view/view_rows.h"
#include "paradox/foreign_table.h"

namespace host::query {

// A one-table selection over a Paradox table, read in one pass over its
// blocks: each row is taken when it meets every condition of one of
// `alternatives` (the query's rows), and only the fields compared and shown
// are read from it, text compared as stored bytes where equal text is equal
// bytes. The shown fields' bytes go to a file of their own, so the answer is
// read without the table and memory stays flat whatever it selects. With
// `unique`, the answer is sorted by `keys` (its own columns) and repeated
// rows are dropped. The answer says `info` of itself, as the query's plan
// has it (the level and code page its answer table is written at), and
// takes `table` over. Nothing (and `table`
// stays) when the table or the fields are not ones the scan reads (not
// Paradox, a blob field shown or compared): the caller's general way runs.
std::optional<Result<std::unique_ptr<ForeignTable>>> scanSelection(
    std::unique_ptr<ForeignTable>& table, const TableDef& answer, const ForeignTableInfo& info,
    const QList<int>& shown,
    const QList<QList<FieldCondition>>& alternatives, bool unique, const QList<SortKey>& keys,
    const TaskProgress& progress);

// An answer scanSelection made, its rows as stored bytes: the shown fields
// one after another as a Paradox table of them holds them, text in
// storedCodePage(), so an answer table can take them as they are.
class StoredRows {
 public:
  virtual ~StoredRows() = default;
  virtual int storedCodePage() const = 0;
  // Row `index`'s bytes; nullptr when one of its values cannot be read, for
  // the caller to take row() and say so as it says so of any value.
  virtual const char* storedRow(qint64 index) = 0;
};

// The stored rows of an answer scanSelection made; nullptr for any other.
StoredRows* storedRowsOf(ForeignTable& answer);

// More readings of an answer scanSelection made, each for a thread of its
// own, as an export on several threads takes them; nothing for any other
// table, or when its values cannot be read side by side. The answer must
// outlive them.
TableOpener readingsOf(const ForeignTable& answer);

}  // namespace host::query
