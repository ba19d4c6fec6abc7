#include "tools/vardeck/command.h"

namespace cli {

int runCheck(const Invocation& call);
int runRepair(const Invocation& call);

const std::vector<Command>& commands() {
  static const std::vector<Command> all{
      {"check", "verify Paradox tables without changing them", runCheck},
      {"repair", "write a sound copy of a damaged Paradox table", runRepair},
  };
  return all;
}

}  // namespace cli
