#include "tools/vardeck/command.h"

namespace cli {

int runInfo(const Invocation&);
int runExport(const Invocation&);
int runQuery(const Invocation&);

const std::vector<Command>& commands() {
  static const std::vector<Command> all{
      {"info", "shows what a table's files say about it", runInfo},
      {"export", "exports tables to CSV, SQLite, XLSX or JSON lines", runExport},
      {"query", "runs a saved query (.QBE) and writes its answer", runQuery},
  };
  return all;
}

}  // namespace cli
