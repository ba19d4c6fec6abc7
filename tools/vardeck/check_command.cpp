// vardeck check TABLE|DIR: verifies Paradox and dBASE tables without writing
// anything.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "host/tables/dbase/dbase_check.h"
#include "host/tables/dbase/dbase_table.h"
#include "host/tables/sqlite_foreign_table.h"
#include "paradox/foreign_table.h"
#include "paradox/paradox_verify.h"
#include "tools/vardeck/command.h"
#include "tools/vardeck/password_source.h"
#include "tools/vardeck/table_access.h"
#include "tools/vardeck/table_arguments.h"

namespace cli {

namespace {

// What an SQLite file is, in the words `info` uses for it, when it is not
// checked.
QString notChecked(const QString& path) {
  if (host::carriesAnotherApplicationId(path))
    return host::ForeignTable::open(path).status().message();
  return QFileInfo(path).fileName() + QStringLiteral(": one of Vardeck's own tables; not checked");
}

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
    out << notChecked(path) << "\n";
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
  const TableArguments arguments = parseTableArguments(
      call,
      QStringLiteral("Usage: vardeck check TABLE|DIR [-r] [--password-file "
                     "F]\n\nVerifies Paradox and dBASE tables "
                     "without writing anything: one line per "
                     "finding, then a summary of each table.\n"
                     "-r checks the tables of DIR's subfolders too.\n"
                     "A protected table's password is read from the "
                     "first line of F, or asked on the terminal.\n"
                     "Exit status: 0 sound, 1 damaged, 2 not "
                     "readable at all, 3 nothing to check (no table in DIR).\n"),
      false, true);
  if (!arguments.ok) return arguments.status;
  PasswordSource passwords(arguments.passwordFile);
  const QFileInfo target(arguments.target);
  if (!target.isDir()) return checkOne(arguments.target, passwords, call);
  int worst = kSound;
  int tables = 0;
  const QDir top(target.absoluteFilePath());
  for (const QString& path : tablesInFolder(arguments.target, arguments.recursive)) {
    if (!isParadoxFile(path)) {
      call.out << notChecked(path) << "\n";
      continue;
    }
    // In a tree, tables of one name in two folders are told apart by their folders.
    if (arguments.recursive)
      call.out << top.relativeFilePath(QFileInfo(path).absoluteFilePath()) << ":\n";
    ++tables;
    worst = qMax(worst, checkOne(path, passwords, call));
  }
  if (tables == 0) {
    call.out << arguments.target << ": no tables; nothing to check\n";
    return kNothing;
  }
  return worst;
}

}  // namespace cli
