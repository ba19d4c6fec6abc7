#include "tools/vardeck/table_arguments.h"

#include <QFile>

namespace cli {

TableArguments parseTableArguments(const Invocation& call, const QString& usage, bool allowOutput,
                                   bool allowRecursive) {
  TableArguments parsed;
  auto refuse = [&](const QString& why) {
    call.err << why << "\n" << usage;
    parsed.status = kUsage;
    return parsed;
  };
  const QStringList& args = call.arguments;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& arg = args[i];
    if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
      call.out << usage;
      parsed.status = kSuccess;
      return parsed;
    }
    if (allowRecursive && arg == QLatin1String("-r")) {
      parsed.recursive = true;
      continue;
    }
    const bool isPassword = arg == QLatin1String("--password-file");
    const bool isOutput = allowOutput && arg == QLatin1String("-o");
    if (isPassword || isOutput) {
      if (i + 1 >= args.size()) return refuse(QStringLiteral("%1 needs a value.").arg(arg));
      (isPassword ? parsed.passwordFile : parsed.output) = args[++i];
    } else if (arg.startsWith(QLatin1Char('-'))) {
      return refuse(QStringLiteral("Unknown option %1.").arg(arg));
    } else if (!parsed.target.isEmpty()) {
      return refuse(QStringLiteral("Only one table can be named."));
    } else {
      parsed.target = arg;
    }
  }
  if (parsed.target.isEmpty()) return refuse(QStringLiteral("No table was named."));
  parsed.ok = true;
  return parsed;
}

bool isParadoxFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return true;  // the checker says why it cannot be read
  return !file.read(16).startsWith("SQLite format 3");
}

}  // namespace cli
