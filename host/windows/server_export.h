#pragma once

#include <QString>

#include "host/tables/view/view_rows.h"
#include "paradox/status.h"

namespace host {

// Moves the table at `tablePath` into a PostgreSQL server as `vardeck
// migrate` does (the program beside this one: the whole table with its
// keys and rules, checked, into `schema`), so the windows link no client
// library of the server's. `conninfo` is a libpq connection string or URI;
// its password comes from libpq's own sources, never from here. `report` is
// the program's report. Fails with the program's reason, Cancelled when
// `progress` says stop (the server then keeps none of the table).
Status moveToServer(const QString& tablePath, const QString& conninfo, const QString& schema,
                    const TaskProgress& progress, QString* report);

}  // namespace host
