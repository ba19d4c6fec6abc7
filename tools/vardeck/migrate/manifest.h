#pragma once

#include <QString>
#include <optional>

#include "paradox/status.h"
#include "tools/vardeck/migrate/pg_link.h"
#include "tools/vardeck/migrate/table_load.h"

namespace migrate {

// The name of the manifest table in each target schema.
inline constexpr char kManifestTable[] = "vardeck_manifest";

// What says that a source table is the one loaded before: its path, size,
// modification time, a hash of its header, and the same of the files whose
// change alters what is loaded (.MB, .VAL, indexes).
struct SourceIdentity {
  QString path;
  qint64 size = 0;
  qint64 modified = 0;  // milliseconds since the epoch
  QString headerHash;
  QString family;

  bool operator==(const SourceIdentity&) const = default;
};

// `codePage` is the one the table is read in when the user names one (0
// for the header's): read in another, the same file loads other text.
host::Result<SourceIdentity> identityOf(const QString& tablePath, int codePage);

// Creates the schema and its manifest when missing.
host::Status prepareSchema(PgLink& link, const QString& schema);

// The identity recorded for `table` of `schema`, none when it was never loaded.
host::Result<std::optional<SourceIdentity>> recordedIdentity(PgLink& link, const QString& schema,
                                                             const QString& table);

// Records `table` as loaded from `source`, in the caller's transaction, so
// that the rows and their record are kept or lost together.
host::Status recordLoad(PgLink& link, const QString& schema, const QString& table,
                        const SourceIdentity& source, const LoadedRows& loaded);

}  // namespace migrate
