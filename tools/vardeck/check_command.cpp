// vardeck check TABLE|DIR: verifies Paradox tables without writing anything.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "host/tables/paradox/paradox_verify.h"
#include "tools/vardeck/command.h"
#include "tools/vardeck/table_arguments.h"

namespace cli {

namespace {

enum CheckStatus : int { kSound = 0, kDamaged = 1, kUnreadable = 2 };

int checkOne(const QString& path, const TableArguments& arguments, QTextStream& out) {
  if (!isParadoxFile(path)) {
    out << QFileInfo(path).fileName() << ": one of Vardeck's own tables, not a Paradox table\n";
    return kUnreadable;
  }
  host::paradox::VerifyOptions options;
  options.password = arguments.password;
  const host::paradox::VerifyReport report = host::paradox::verifyTable(path, options);
  for (const host::paradox::Finding& finding : report.findings.kept())
    out << finding.text() << "\n";
  const qint64 more = report.findings.count() - report.findings.kept().size();
  if (more > 0) out << report.table << ": " << more << " more findings not shown\n";
  out << report.summary() << "\n";
  if (!report.readable) return kUnreadable;
  return report.sound() ? kSound : kDamaged;
}

}  // namespace

int runCheck(const Invocation& call) {
  const TableArguments arguments =
      parseTableArguments(call, QStringLiteral("Usage: vardeck check TABLE|DIR [--password "
                                               "PASSWORD]\n\nVerifies Paradox tables "
                                               "without writing anything: one line per "
                                               "finding, then a summary of each table.\n"
                                               "Exit status: 0 sound, 1 damaged, 2 not "
                                               "readable at all.\n"));
  if (!arguments.ok) return arguments.status;
  const QFileInfo target(arguments.target);
  if (!target.isDir()) return checkOne(arguments.target, arguments, call.out);
  int worst = kSound;
  int tables = 0;
  for (const QFileInfo& file :
       QDir(arguments.target).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
    if (file.suffix().compare(QLatin1String("db"), Qt::CaseInsensitive) != 0) continue;
    if (!isParadoxFile(file.absoluteFilePath())) {
      call.out << file.fileName() << ": one of Vardeck's own tables; not checked\n";
      continue;
    }
    ++tables;
    worst = qMax(worst, checkOne(file.absoluteFilePath(), arguments, call.out));
  }
  if (tables == 0) call.out << arguments.target << ": no Paradox tables\n";
  return worst;
}

}  // namespace cli
