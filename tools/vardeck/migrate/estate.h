#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

#include "paradox/status.h"

namespace migrate {

// One folder (or project) and the schema it goes into.
struct FolderPlan {
  QString source;  // as the user named it
  QString schema;
  QStringList tables;   // the Paradox tables' paths
  QStringList leftOut;  // files passed over, each with why
  QStringList missing;  // tables named (catalogued) that are not there
};

struct EstateOptions {
  QString conninfo;
  QString password;  // for protected tables; empty when no password file was given
  int codePage = 0;  // for tables whose header names none (or the wrong one); 0: the header's
  int jobs = 4;      // tables loaded at once, each on its own connection
  bool progress = false;
};

struct TableOutcome {
  enum class Kind { Moved, Unchanged, Refused, Failed };
  Kind kind = Kind::Failed;
  QString table;   // the file's name
  QString detail;  // rows moved, or why not
  QStringList notKept;
};

struct FolderOutcome {
  const FolderPlan* plan = nullptr;
  QList<TableOutcome> tables;
};

// Moves every table of every folder, several at once, each in a transaction
// of its own with its manifest record; then adds the foreign keys of lookup
// tables that are on the server too. Fails (with nothing moved) only when
// the server cannot be reached or the schemas cannot be made.
host::Result<QList<FolderOutcome>> migrateEstate(const QList<FolderPlan>& plans,
                                                 const EstateOptions& options, QTextStream& err);

// The report at the end: per folder, what was moved, skipped as unchanged,
// refused and left out.
void printReport(const QList<FolderOutcome>& outcomes, QTextStream& out);

}  // namespace migrate
