// A protected table's password reaches `vardeck export` from a file, never
// from the command line; without one off a terminal the table fails by name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "tests/paradox/pxlib_oracle.h"

namespace {

QProcess* runVardeck(const QStringList& arguments) {
  auto* process = new QProcess;
  process->setStandardInputFile(QProcess::nullDevice());
  // A session of its own has no terminal to ask on, as under cron.
  process->setChildProcessModifier([] { setsid(); });
  process->start(QStringLiteral(VARDECK_PROGRAM), arguments);
  process->waitForFinished(60000);
  return process;
}

}  // namespace

TEST(ExportPassword, APasswordFileOpensAProtectedTableAndNoneFailsIt) {
  QTemporaryDir dir;
  const QString table = dir.filePath("secret.db");
  ASSERT_TRUE(writePxlibTable(table, {{1, "first"}, {2, "second"}}, "Geheim7"));
  const QString passwordFile = dir.filePath("password");
  QFile file(passwordFile);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("Geheim7\n");
  file.close();

  const QString out = dir.filePath("secret.csv");
  std::unique_ptr<QProcess> opened(
      runVardeck({"export", table, "--to", "csv", "-o", out, "--password-file", passwordFile}));
  EXPECT_EQ(opened->exitCode(), 0) << opened->readAllStandardError().toStdString();
  QFile csv(out);
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = csv.readAll().split('\n');
  ASSERT_GE(lines.size(), 3);
  EXPECT_EQ(lines[1], "1,first\r");
  EXPECT_EQ(lines[2], "2,second\r");

  std::unique_ptr<QProcess> refused(
      runVardeck({"export", table, "--to", "csv", "-o", dir.filePath("no.csv")}));
  EXPECT_EQ(refused->exitCode(), 2);
  const QString said = QString::fromLocal8Bit(refused->readAllStandardError());
  EXPECT_TRUE(said.contains("secret.db") && said.contains("password")) << said.toStdString();
  EXPECT_FALSE(QFile::exists(dir.filePath("no.csv")));
}
