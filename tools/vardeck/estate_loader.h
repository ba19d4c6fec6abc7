#pragma once

#include "paradox/status.h"
#include "tools/vardeck/migrate/estate_module.h"

namespace cli {

// The migration module beside Vardeck's libraries, loaded the first time it
// is asked for; or why it cannot be.
host::Result<const migrate::EstateModule*> loadEstateModule();

}  // namespace cli
