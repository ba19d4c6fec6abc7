#include "tests/support/short_busy_timeout.h"

#include "host/tables/busy_wait.h"
#include "host/tables/sqlite_statement.h"

ShortBusyTimeout::ShortBusyTimeout() { host::setBusyTimeout(250); }

ShortBusyTimeout::~ShortBusyTimeout() { host::setBusyTimeout(host::sql::kBusyTimeoutMs); }
