#pragma once

#include <QString>
#include <atomic>
#include <memory>

#include "tools/vardeck/migrate/estate.h"
#include "tools/vardeck/migrate/pg_link.h"

namespace migrate {

// PostgreSQL cuts longer names (NAMEDATALEN - 1 bytes) without an error.
inline constexpr qsizetype kLongestName = 63;

// What every table's mover adds to, for the progress shown.
struct MoveProgress {
  std::atomic<qint64> bytes{0};
  std::atomic<int> tablesDone{0};
};

// Moves tables one after another on a connection of its own (made at the
// first table, made again after one is lost): each table is skipped when
// the manifest has it as it is, else verified beside its load into one
// transaction with its keys, rules and manifest record, and refused (in
// `vardeck check`'s words) when damaged or protected.
class TableMover {
 public:
  TableMover(const EstateOptions& options, MoveProgress& progress)
      : m_options(options), m_progress(progress) {}

  TableOutcome move(const FolderPlan& plan, const QString& path);

 private:
  host::Status moveOver(const FolderPlan& plan, const QString& path, const QString& name,
                        TableOutcome& outcome);

  const EstateOptions& m_options;
  MoveProgress& m_progress;
  std::unique_ptr<PgLink> m_link;
};

// The schema and table as one quoted name.
QString qualifiedName(PgLink& link, const QString& schema, const QString& table);

}  // namespace migrate
