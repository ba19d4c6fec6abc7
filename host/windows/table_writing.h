#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

#include "paradox/status.h"
#include "paradox/table_def.h"

namespace host {

enum class TableFormat { Paradox, Ours };

struct NewTableSpec {
  TableDef def;
  TableFormat format = TableFormat::Paradox;
  int codePage = 1252;  // Paradox: the code page its header names and its text is in
  QString level;        // Paradox: "3.0", "3.5", "4.x", "5.x" or "7.x"; empty for 7.x
  QString password;     // Paradox: encrypts the table when not empty
};

// The next row to write, every field in definition order; nothing at the end.
using RowSource = std::function<Result<std::optional<QVariantList>>()>;

// Whether `plan` can be written, naming the field and the reason if not.
Status checkWritable(const NewTableSpec& plan);

// Writes a new table at `path`, which must not exist: a Paradox 7 table
// (with its .PX when keyed and its .MB when it has blob fields) or one of our
// own, holding the rows of `rows`. On failure nothing of it is left behind.
Status writeNewTable(const QString& path, const NewTableSpec& plan, const RowSource& rows);

// A source of no rows, for a new empty table.
RowSource noRows();

}  // namespace host
