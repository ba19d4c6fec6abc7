#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "paradox/status.h"

namespace host::query {

// A saved query (.QBE) as its text says it: the answer table's name, the
// FIELDORDER: and SORT: lists, and one block per table with its field names
// and rows of entries. What the entries mean is read when the query runs.
// A field of FIELDORDER: or SORT:, by its name (`customer.db->"Name"`) or
// by its number from 1 (`customer.db->2`, the table's second field; a
// number alone, or after the answer's name, the answer's column).
struct QbeFieldRef {
  QString table;  // as written: "customer.db"; empty for a number alone
  QString field;
  int number = 0;  // 0 where the field is named
};

struct QbeTableBlock {
  QString table;
  QStringList fields;
  // Each row: the entry under the table's name, then one per field, as
  // written and trimmed.
  QList<QStringList> rows;
  QList<int> rowLines;  // each row's line number, from 1
  int line = 0;
};

struct QbeQuery {
  QString answer;
  int answerLine = 0;
  // The OPTIONS: lines' words, upper case, one option each ("NO AUXILIARY
  // TABLES"), with the line each stands on.
  QStringList options;
  QList<int> optionLines;
  QList<QbeFieldRef> fieldOrder;
  QList<QbeFieldRef> sort;
  int fieldOrderLine = 0;
  int sortLine = 0;
  QList<QbeTableBlock> tables;
};

// Parses the text of a .QBE file (`bytes` in the code page `codePage`, 1252
// when 0). Damaged, naming the line and the word, for text that is no query.
// Consecutive blocks of one table whose fields do not overlap are one block:
// a row too wide for one block goes on in the next under the same name.
Result<QbeQuery> parseQbe(const QByteArray& bytes, int codePage = 0);

}  // namespace host::query
