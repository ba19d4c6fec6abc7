#include "host/windows/server_export.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace host {

namespace {

constexpr int kPollMs = 100;

}  // namespace

Status moveToServer(const QString& tablePath, const QString& conninfo, const QString& schema,
                    const TaskProgress& progress, QString* report) {
  const QString program =
      QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("vardeck"));
  if (!QFileInfo(program).isExecutable())
    return Status::error(Status::Code::NotFound,
                         QObject::tr("The vardeck program is not beside this one (%1).")
                             .arg(QCoreApplication::applicationDirPath()));
  QProcess process;
  process.setStandardInputFile(QProcess::nullDevice());  // never asks on a terminal
  process.start(program, {QStringLiteral("migrate"), tablePath, QStringLiteral("--to"), conninfo,
                          QStringLiteral("--schema"), schema});
  if (!process.waitForStarted()) return Status::error(Status::Code::IoError, process.errorString());
  while (!process.waitForFinished(kPollMs)) {
    if (progress && !progress(0, 0)) {
      // Killed, its transaction goes with its connection.
      process.kill();
      process.waitForFinished();
      return Status::error(Status::Code::Cancelled, QObject::tr("Cancelled"));
    }
  }
  *report = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
  const QString problems = QString::fromUtf8(process.readAllStandardError()).trimmed();
  if (process.exitStatus() != QProcess::NormalExit)
    return Status::error(Status::Code::IoError, QObject::tr("vardeck migrate stopped."));
  if (process.exitCode() == 0) return Status::ok();
  QString why = *report;
  if (!problems.isEmpty()) why += (why.isEmpty() ? QString() : QStringLiteral("\n")) + problems;
  return Status::error(Status::Code::Refused, why);
}

}  // namespace host
