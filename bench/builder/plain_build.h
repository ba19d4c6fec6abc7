#pragma once

#include <QString>

// The baseline of the builder's work: `directory` read with one stat per
// entry, and one row per regular file (name, size, modification time)
// inserted by a prepared statement into a fresh SQLite database at
// `databasePath`, in one transaction. Answers the rows inserted, or -1 on an
// error (printed).
long long plainListing(const QString& directory, const QString& databasePath);
