#pragma once

#include <QString>
#include <QStringList>

#include "paradox/paradox_writer.h"
#include "paradox/status.h"

namespace host::paradox {

struct RepairOptions {
  // Where the repaired table goes: a table path that does not exist, or a
  // folder to write it into under its own name. Empty: beside the damaged
  // table, as NAME_REPAIRED.DB.
  QString output;
  QString password;  // for a protected table, which the repaired one stays
  int codePage = 0;  // the code page of its text when not 0, else as the header says
  // The most bytes the repaired table's blob file may take: the format's
  // limit, less only where a test cannot write gigabytes. Values past it are
  // left out, and named, rather than failing the repair.
  qint64 mostBlobBytes = kMostBlobFileBytes;
};

// What a repair recovered and lost.
struct RepairReport {
  QString output;      // the repaired table
  QString keptApart;   // the table of records kept apart; empty when there are none
  qint64 whole = 0;    // records written as they were
  qint64 changed = 0;  // records written with values left blank
  qint64 keptApartCount = 0;
  qint64 lost = 0;  // records known to be lost
  // Record by record, in the damaged table's order: runs of records
  // recovered whole, each record that lost a value or was kept apart, and
  // the records that could not be recovered, block by block.
  QStringList lines;
  QStringList notKept;  // what of the table the repaired one does not keep
  QString summary() const;
};

// Writes a new, sound table from the damaged one at `path`, never over it:
// every record that can be read whole (values that cannot be read left
// blank, the others with their stored bytes), in key order for a keyed
// table, a record whose key another already holds kept apart in
// NAME_KEYVIOL.DB beside the repaired table, readable blobs kept, the
// primary and secondary indexes rebuilt, the .VAL copied, at the table's
// level, in its code page and with its password. The repaired table is
// verified before it is answered; a repair that fails leaves nothing behind.
Result<RepairReport> repairTable(const QString& path, const RepairOptions& options = {});

}  // namespace host::paradox
