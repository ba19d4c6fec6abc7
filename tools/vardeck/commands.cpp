#include "tools/vardeck/command.h"

namespace cli {

int runInfo(const Invocation&);
int runExport(const Invocation&);

const std::vector<Command>& commands() {
  static const std::vector<Command> all{
      {"info", "shows what a table's files say about it", runInfo},
      {"export", "exports tables to CSV, SQLite, XLSX or JSON lines", runExport},
  };
  return all;
}

}  // namespace cli
