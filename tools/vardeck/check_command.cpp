// vardeck check TABLE|DIR: verifies Paradox and dBASE tables without writing
// anything.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "host/tables/dbase/dbase_check.h"
#include "host/tables/dbase/dbase_table.h"
#include "paradox/paradox_verify.h"
#include "tools/vardeck/command.h"
#include "tools/vardeck/password_source.h"
#include "tools/vardeck/table_arguments.h"

namespace cli {

namespace {

enum CheckStatus : int { kSound = 0, kDamaged = 1, kUnreadable = 2 };

bool isDbaseName(const QString& path) {
  return path.endsWith(QLatin1String(".dbf"), Qt::CaseInsensitive);
}

int checkDbase(const QString& path, const Invocation& call) {
  const host::dbase::CheckReport report = host::dbase::checkTable(path);
  for (const QString& finding : report.findings) call.out << finding << "\n";
  const qint64 more = report.findingCount - report.findings.size();
  if (more > 0) call.out << report.table << ": " << more << " more findings not shown\n";
  call.out << report.summary() << "\n";
  if (!report.readable) return kUnreadable;
  return report.sound() ? kSound : kDamaged;
}

int checkOne(const QString& path, PasswordSource& passwords, const Invocation& call) {
  QTextStream& out = call.out;
  const QString name = QFileInfo(path).fileName();
  if (isDbaseName(path) || host::looksLikeDbaseTable(path)) return checkDbase(path, call);
  if (!isParadoxFile(path)) {
    out << name << ": one of Vardeck's own tables, not a Paradox table\n";
    return kUnreadable;
  }
  host::paradox::VerifyOptions options;
  options.password = passwords.password();
  host::paradox::VerifyReport report = host::paradox::verifyTable(path, options);
  if (report.refused && passwords.canFetch()) {
    if (host::Status got = passwords.fetch(name); !got) {
      call.err << got.message() << "\n";
      return kUnreadable;
    }
    options.password = passwords.password();
    report = host::paradox::verifyTable(path, options);
  }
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
      parseTableArguments(call, QStringLiteral("Usage: vardeck check TABLE|DIR [--password-file "
                                               "F]\n\nVerifies Paradox and dBASE tables "
                                               "without writing anything: one line per "
                                               "finding, then a summary of each table.\n"
                                               "A protected table's password is read from the "
                                               "first line of F, or asked on the terminal.\n"
                                               "Exit status: 0 sound, 1 damaged, 2 not "
                                               "readable at all.\n"));
  if (!arguments.ok) return arguments.status;
  PasswordSource passwords(arguments.passwordFile);
  const QFileInfo target(arguments.target);
  if (!target.isDir()) return checkOne(arguments.target, passwords, call);
  int worst = kSound;
  int tables = 0;
  for (const QFileInfo& file :
       QDir(arguments.target).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
    if (isDbaseName(file.fileName())) {
      ++tables;
      worst = qMax(worst, checkDbase(file.absoluteFilePath(), call));
      continue;
    }
    if (file.suffix().compare(QLatin1String("db"), Qt::CaseInsensitive) != 0) continue;
    if (!isParadoxFile(file.absoluteFilePath())) {
      call.out << file.fileName() << ": one of Vardeck's own tables; not checked\n";
      continue;
    }
    ++tables;
    worst = qMax(worst, checkOne(file.absoluteFilePath(), passwords, call));
  }
  if (tables == 0) call.out << arguments.target << ": no Paradox tables\n";
  return worst;
}

}  // namespace cli
