#pragma once

#include <QList>
#include <QString>
#include <QVariantList>

#include "host/query/qbe_file.h"
#include "host/query/qbe_settings.h"
#include "host/tables/view/view_rows.h"
#include "paradox/foreign_table.h"

namespace host::query {

// What a query that changes tables does to each table it touches.
struct QbeTableChange {
  QString path;
  TableDef def;
  QList<QVariantList> inserted;
  QList<QVariantList> deleted;
  QList<QVariantList> changedFrom;  // each changed row as it was
  QList<QVariantList> changedTo;    // and as it becomes
  // Rows refused for a key another row holds (inserted, or changed to).
  QList<QVariantList> keyViolations;
};

struct QbeChanges {
  QList<QbeTableChange> tables;
  // The auxiliary tables written (DELETED.DB, CHANGED.DB, INSERTED.DB,
  // KEYVIOL.DB in :PRIV:), unless the query says NO AUXILIARY TABLES.
  QStringList auxiliaryTables;
};

// Runs a query that inserts (`insert` under a table's name), deletes
// (`delete`) or changes (`changeto`) rows, worked out whole before
// anything is written. Each new or changed row passes its table's validity
// checks (a refusal refuses the query, naming the table and the row); a row
// whose key another row holds is not posted but goes to KEYVIOL.DB. Every
// table's changes are then posted all or nothing together (see
// paradox::postTogether), and the rows deleted, changed (as they were) and
// inserted go to the auxiliary tables. With `dryRun` nothing is written:
// the answer says what would be.
Result<QbeChanges> runChangingQbe(const QbeQuery& query, const QString& directory, bool dryRun,
                                  const TaskProgress& progress = {},
                                  const ForeignOpenOptions& options = {},
                                  const QbeSettings& settings = {});

// A line per table: "CUST.DB: 1 inserted, 0 deleted, 2 changed, 0 key
// violations".
QStringList changeCounts(const QbeChanges& changes);

// Whether `query` changes tables rather than answering.
bool changesTables(const QbeQuery& query);

}  // namespace host::query
