#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

#include "paradox/status.h"
#include "paradox/table_def.h"

namespace host {

// What a table file says about itself, beside its fields.
struct ForeignTableInfo {
  QString format;        // "Paradox" or "SQLite"
  QString version;       // e.g. "7.x", "3.0"; empty for SQLite
  int codePage = 0;      // from the header; 0 when it names none
  int textCodePage = 0;  // the code page its text is read in; 0 for SQLite
  bool encrypted = false;
  qint64 rows = 0;
  // What the user should know about how the file was read (a file cut
  // short, a blob file missing); empty when nothing.
  QString notice;
};

// In place of a value that cannot be read (its blob file is missing or
// damaged): the rest of the row reads, and the cell says why.
struct UnreadableValue {
  QString reason;
};
inline bool isUnreadable(const QVariant& value) {
  return value.metaType() == QMetaType::fromType<UnreadableValue>();
}

struct ForeignOpenOptions {
  int codePage = 0;  // overrides the header's code page when not 0
  QString password;  // for a password-protected table
  // dBASE: records marked deleted (not yet packed) are read too, with a
  // last field saying which they are; else they are left out.
  bool withDeleted = false;
};

// A table file opened read-only by path, whatever its format (told apart by
// content). Rows are read on demand: nothing but the header and what a
// row() call needs is held in memory. Values are typed as TableCursor's.
// Text is converted from the table's code page.
class ForeignTable {
 public:
  virtual ~ForeignTable() = default;

  // Answers Refused for a password-protected table opened without the right
  // password, Damaged for a file that is not a readable table, NotFound for a
  // missing one; each with a message fit to show the user. Defined beside
  // the readers of the other formats, outside the engine, which reads a
  // Paradox table alone through ParadoxTable::open.
  static Result<std::unique_ptr<ForeignTable>> open(const QString& path,
                                                    const ForeignOpenOptions& options = {});

  virtual const TableDef& definition() const = 0;
  virtual const ForeignTableInfo& info() const = 0;
  virtual qint64 rowCount() const = 0;
  // One row, every field in definition order.
  virtual Result<QVariantList> row(qint64 index) = 0;
  // Readies jumps to rows far from those read so far, in the background
  // where that takes long (a table shown to a user, not one read in order).
  virtual void prepareFarJumps() {}
};

// Whether the file begins as a table of a format read here does (a Paradox
// table's file type and version, an SQLite or dBASE header), so that one
// too damaged to open is still taken for a table, to be verified.
bool beginsAsTable(const QString& path);

}  // namespace host
