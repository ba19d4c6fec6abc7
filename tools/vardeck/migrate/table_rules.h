#pragma once

#include <QString>
#include <QStringList>

#include "paradox/paradox_table.h"
#include "paradox/status.h"
#include "tools/vardeck/migrate/pg_link.h"

namespace migrate {

// A field whose .VAL names a lookup table: a foreign key to that table's
// first field once both are on the server.
struct Lookup {
  QString field;
  QString lookupPath;  // the lookup table's file
};

// What the table's keys and rules became.
struct TableRules {
  QStringList kept;     // "primary key (No)", "index on upper(Name)" ...
  QStringList notKept;  // each with its reason
  QList<Lookup> lookups;
};

// Adds to `qualified`, inside the caller's transaction, the identity's next
// value after the highest one loaded (and the header's own), the primary key, every secondary index
// (on upper() where the index folds text to capitals) and the .VAL's required fields (NOT NULL),
// minimum and maximum (CHECK) and defaults (DEFAULT). Each goes in a savepoint of its own: one the
// rows break is listed as not kept with the server's reason, and the rest go on. Pictures cannot be
// expressed and are listed. A failure of the connection itself fails all.
host::Result<TableRules> addRules(PgLink& link, const QString& qualified, const QString& tablePath,
                                  host::paradox::ParadoxTable& table, qint64 highestAutoIncrement);

// The secondary indexes beside `tablePath`: each index's fields and
// whether it folds its text to capitals; an index file that cannot be read
// is named in `unread`.
struct SecondaryIndex {
  QStringList fields;
  bool upperCase = false;
};
QList<SecondaryIndex> secondaryIndexesOf(const QString& tablePath,
                                         host::paradox::ParadoxTable& table, QStringList* unread);

}  // namespace migrate
