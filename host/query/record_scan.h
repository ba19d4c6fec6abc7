#pragma once

#include <QList>
#include <bitset>
#include <functional>
#include <optional>
#include <vector>

#include "host/query/filter_rows.h"
#include "paradox/paradox_table.h"

namespace host::query {

// The conditions of a selection held against a Paradox table's records as
// they are stored: a record is taken when it meets every condition of one
// of the alternatives; only the fields compared are read, text compared as
// stored bytes where equal text is equal bytes.
class RecordTests {
 public:
  // Nothing when a condition's field is not one read so (a blob, or no
  // field of the table). `alternatives` and `table` must outlive the tests.
  static std::optional<RecordTests> make(paradox::ParadoxTable& table,
                                         const QList<QList<FieldCondition>>& alternatives);
  bool taken(const char* record) const;

 private:
  struct Test {
    paradox::RawField field;
    int index = 0;  // the field's
    int offset = 0;
    const Condition* condition = nullptr;  // none: nothing passes
    QByteArray equalBytes;  // when not empty, the stored text the field must hold
  };
  bool passes(const Test& test, const char* record) const;

  paradox::ParadoxTable* m_table = nullptr;
  std::vector<std::vector<Test>> m_alternatives;
  // Where every alternative compares the same field with stored text, the
  // first bytes of those texts are all a taken record can start it with.
  std::optional<std::bitset<256>> m_firstBytes;
  int m_firstOffset = 0;
};

// Every record of `table` from the first, block by block with one read
// each: `take` gets the row number and bytes of each record the tests take,
// and ends the scan with a failure of its own. `progress` is told as the
// rows go by and may cancel ("The query was cancelled").
Status scanRecords(paradox::ParadoxTable& table, const RecordTests& tests,
                   const TaskProgress& progress,
                   const std::function<Status(qint64 row, const char* record)>& take);

}  // namespace host::query
