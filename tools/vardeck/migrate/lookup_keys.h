#pragma once

#include "tools/vardeck/migrate/estate.h"
#include "tools/vardeck/migrate/pg_link.h"

namespace migrate {

// Adds a foreign key for each lookup the folder's .VAL files name whose
// table is on the server too (moved now or before) and keyed on its first
// field alone, unless the server has it already: a lookup table replaced
// took its keys with it. The rest are listed as not kept.
void addLookupKeys(PgLink& link, const FolderPlan& plan, const EstateOptions& options,
                   FolderOutcome& outcome);

}  // namespace migrate
