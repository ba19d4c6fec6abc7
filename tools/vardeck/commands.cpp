#include "tools/vardeck/command.h"

namespace cli {

int runInfo(const Invocation& call);
int runExport(const Invocation& call);
int runQuery(const Invocation& call);
int runCheck(const Invocation& call);
int runRepair(const Invocation& call);
int runSql(const Invocation& call);
int runMigrate(const Invocation& call);

const std::vector<Command>& commands() {
  static const std::vector<Command> all{
      {"info", "shows what a table's files say about it", runInfo},
      {"export", "exports tables to CSV, SQLite, XLSX or JSON lines", runExport},
      {"query", "runs a saved query (.QBE) and writes its answer", runQuery},
      {"sql", "runs SQL over the Paradox tables of a folder or project", runSql},
      {"check", "verifies Paradox and dBASE tables without changing them", runCheck},
      {"repair", "writes a sound copy of a damaged Paradox table", runRepair},
      {"migrate", "moves Paradox folders into PostgreSQL, checked", runMigrate},
  };
  return all;
}

}  // namespace cli
