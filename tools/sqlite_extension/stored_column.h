#pragma once

#include <sqlite3ext.h>

#include <QByteArray>
#include <vector>

#include "paradox/paradox_format.h"

namespace host::paradox {
class CodePage;
}

namespace vardeck_sql {

// How a column's value goes to SQLite from a record's stored bytes: numbers,
// logicals, dates, times, timestamps, bytes and Alpha text straight into
// sqlite3_result_*, the rest (BCD, the values the .MB holds) through the
// engine's value.
struct StoredColumn {
  enum class Kind { Alpha, Short, Long, Real, Logical, Date, Time, Timestamp, Bytes, Engine };
  Kind kind = Kind::Engine;
  int offset = 0;  // in the record
  int size = 0;
  // Alpha text of ASCII alone is its own UTF-8 in this code page.
  bool asciiIsUtf8 = false;
};

// The columns of a table with `header`, whose text is in `codePage`.
std::vector<StoredColumn> storedColumns(const host::paradox::Header& header,
                                        const host::paradox::CodePage& codePage);

// Puts the value of `column` in `record` as the result of `context`, as the
// export to SQLite writes it (NULL for a blank). False, with no result set,
// for a column the engine must read and for a value no calendar or type has,
// which the engine's value names.
bool resultFromStored(sqlite3_context* context, const StoredColumn& column, const char* record,
                      const host::paradox::CodePage& codePage, QByteArray& text);

}  // namespace vardeck_sql
