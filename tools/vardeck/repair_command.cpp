// vardeck repair TABLE [-o OUT]: writes a sound copy of a damaged Paradox or
// dBASE table beside it and says, record by record, what was recovered and lost.
#include <QFileInfo>

#include "host/tables/dbase/dbase_repair.h"
#include "host/tables/dbase/dbase_table.h"
#include "paradox/paradox_repair.h"
#include "tools/vardeck/command.h"
#include "tools/vardeck/password_source.h"
#include "tools/vardeck/table_access.h"
#include "tools/vardeck/table_arguments.h"

namespace cli {

int runRepair(const Invocation& call) {
  const TableArguments arguments = parseTableArguments(
      call,
      QStringLiteral(
          "Usage: vardeck repair TABLE [-o OUT] [--password-file F]\n\nWrites a new, "
          "sound table from a "
          "damaged Paradox or dBASE table, never over it: beside it as NAME_REPAIRED.DB (or "
          ".DBF), or as "
          "OUT (a table path, or a folder to write it into). Then says, record by "
          "record, what was recovered and what was lost.\nA protected table's password is "
          "read from the first line of F, or asked on the terminal.\nExit status: 0 every record "
          "recovered whole, 1 records or values lost, 2 the table could not be repaired.\n"),
      true);
  if (!arguments.ok) return arguments.status;
  host::paradox::RepairOptions options;
  options.output = arguments.output;
  const QFileInfo output(arguments.output.isEmpty() ? arguments.target : arguments.output);
  removeLeftovers(output.isDir() ? output.absoluteFilePath() : output.absolutePath(),
                  QStringLiteral("vardeck repair"), call.err);
  PasswordSource passwords(arguments.passwordFile);
  const bool dbase = arguments.target.endsWith(QLatin1String(".dbf"), Qt::CaseInsensitive) ||
                     host::looksLikeDbaseTable(arguments.target);
  auto repaired = dbase ? host::dbase::repairTable(arguments.target, options)
                        : host::paradox::repairTable(arguments.target, options);
  if (!repaired && repaired.status().code() == host::Status::Code::Refused) {
    if (host::Status got = passwords.fetch(QFileInfo(arguments.target).fileName()); !got) {
      call.err << got.message() << "\n";
      return kUsage;
    }
    options.password = passwords.password();
    repaired = host::paradox::repairTable(arguments.target, options);
  }
  if (!repaired) {
    call.err << repaired.status().message() << "\n";
    return kUsage;
  }
  for (const QString& line : repaired->lines) call.out << line << "\n";
  for (const QString& note : repaired->notKept) call.out << "not kept: " << note << "\n";
  call.out << repaired->summary() << "\n";
  call.out << "Repaired table: " << repaired->output << "\n";
  if (!repaired->keptApart.isEmpty())
    call.out << "Records kept apart: " << repaired->keptApart << "\n";
  return repaired->lost > 0 || repaired->changed > 0 ? kSomeFailed : kSuccess;
}

}  // namespace cli
