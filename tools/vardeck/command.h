#pragma once

#include <QStringList>
#include <QTextStream>
#include <vector>

namespace cli {

// Exit statuses shared by every subcommand.
enum ExitStatus : int {
  kSuccess = 0,
  kSomeFailed = 1,  // some tables failed; each is named on standard error
  kUsage = 2,       // the command line, or a table that cannot be read at all
  kNothing = 3,     // a folder (or tree) that holds no table to work on
};

// What a subcommand is handed: its own arguments (the subcommand's name
// removed) and the two streams it writes to.
struct Invocation {
  QStringList arguments;
  QTextStream& out;
  QTextStream& err;
};

struct Command {
  const char* name;
  const char* summary;  // one line for `vardeck --help`
  int (*run)(const Invocation&);
};

// Every subcommand, in the order `vardeck --help` lists them.
const std::vector<Command>& commands();

}  // namespace cli
