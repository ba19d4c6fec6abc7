#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

#include "host/export/output_guard.h"
#include "paradox/status.h"
#include "paradox/table_def.h"

namespace host::exporting {

enum class Format { Csv, Sqlite, Xlsx, Json };

// "csv", "sqlite", "xlsx", "json"; nullopt-like false for another word.
bool parseFormat(const QString& word, Format* format);
// The usual file extension of a format: ".csv", ".sqlite", ".xlsx", ".jsonl".
QString extensionOf(Format format);
// Whether one file of the format holds several tables (SQLite, XLSX); CSV
// and JSON lines take a folder with one file per table.
bool holdsManyTables(Format format);

struct CsvOptions {
  int codePage = 0;  // 0: UTF-8
  bool byteOrderMark = false;
  QChar delimiter = QLatin1Char(',');
  QChar quote = QLatin1Char('"');
};

// What is known of a table beside its fields: the first `def.keyFields`
// fields are its primary key; each secondary index is a list of field names.
struct TableShape {
  QString name;  // the table's or sheet's name in the target
  TableDef def;
  QList<QStringList> indexes;
};

// Where rows go: one file or folder, written whole or not at all. Tables are
// written one after another (begin, rows, end); a table that fails part way
// is dropped with abandonTable() and the others are kept. Nothing shows at
// the destination until commit(); a target destroyed before it removes all
// it wrote.
class ExportTarget {
 public:
  virtual ~ExportTarget() = default;
  virtual Status beginTable(const TableShape& shape) = 0;
  virtual Status writeRow(const QVariantList& row) = 0;
  virtual Status endTable() = 0;
  // Drops everything of the table begun last. Targets that cannot (a
  // workbook's sheet stays once written) answer false from canAbandon(), and
  // their callers check a table reads whole before they begin it.
  virtual void abandonTable() = 0;
  virtual bool canAbandon() const { return true; }
  // A target that turns rows into bytes on any thread says so; its rows can
  // then be read and formatted on several threads (formatRow) and written
  // in order (writeFormatted) in place of writeRow.
  virtual bool formatsRowsApart() const { return false; }
  virtual Status formatRow(const QVariantList& row, QByteArray& out) const;
  virtual Status writeFormatted(const QByteArray& bytes);
  virtual Status commit() = 0;
};

// A target for `format` at `destination`: a file for SQLite and XLSX, and
// for CSV and JSON a file when `oneTable`, else a folder (made when missing)
// that takes one file per table. `destination` "-" is standard output, for
// one table of CSV or JSON. Every file it writes is checked against `rules`
// (checkOutput) before anything is written.
Result<std::unique_ptr<ExportTarget>> openTarget(Format format, const QString& destination,
                                                 bool oneTable, const CsvOptions& csv = {},
                                                 const OutputRules& rules = {});

}  // namespace host::exporting
