// The table window's Export to a PostgreSQL server: the dialog's choices,
// and the table moved by `vardeck migrate` into the tests' own server.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "host/windows/export_dialog.h"
#include "host/windows/table_tools.h"
#include "host/windows/table_window.h"
#include "tests/windows/window_test_support.h"

namespace {

using host::TableWindow;

QString serverConninfo() {
  QFile file(QStringLiteral(VARDECK_POSTGRES_CONNINFO_FILE));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).trimmed();
}

// psql's answer to `sql` on `conninfo`, unaligned, without headings.
QString psql(const QString& conninfo, const QString& sql) {
  QProcess process;
  process.start(QStringLiteral(PSQL_PROGRAM),
                {QStringLiteral("-X"), QStringLiteral("-qAt"), QStringLiteral("-v"),
                 QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-d"), conninfo,
                 QStringLiteral("-c"), sql});
  process.waitForFinished(60000);
  return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

class ServerExportTest : public WindowTest {
 protected:
  void SetUp() override {
    server = serverConninfo();
    if (server.isEmpty()) GTEST_SKIP() << "no PostgreSQL server for the tests";
    if (server.startsWith(QLatin1String("postgres")))
      GTEST_SKIP() << "these tests name their database after a key=value connection string";
    database = QStringLiteral("t_window_%1").arg(QCoreApplication::applicationPid());
    psql(server + QStringLiteral(" dbname=postgres"),
         QStringLiteral("DROP DATABASE IF EXISTS %1").arg(database));
    psql(server + QStringLiteral(" dbname=postgres"),
         QStringLiteral("CREATE DATABASE %1").arg(database));
  }
  void TearDown() override {
    WindowTest::TearDown();
    if (!database.isEmpty())
      psql(server + QStringLiteral(" dbname=postgres"),
           QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database));
  }
  QString target() const { return server + QStringLiteral(" dbname=") + database; }
  static bool settle(TableWindow* window) {
    return QTest::qWaitFor([window] { return !window->tools()->busy(); }, 60000);
  }

  QString server;
  QString database;
  QTemporaryDir work;
};

TEST_F(ServerExportTest, TheDialogOffersAServerWithItsSchemaInPlaceOfAFile) {
  host::ExportDialog dialog(QStringLiteral("/data/sales/CUSTOMER.csv"));
  auto* format = dialog.findChild<QComboBox*>(QStringLiteral("exportFormat"));
  auto* path = dialog.findChild<QLineEdit*>(QStringLiteral("exportPath"));
  auto* serverField = dialog.findChild<QLineEdit*>(QStringLiteral("exportServer"));
  auto* schema = dialog.findChild<QLineEdit*>(QStringLiteral("exportSchema"));
  ASSERT_TRUE(format && path && serverField && schema);
  EXPECT_FALSE(serverField->isEnabled());
  format->setCurrentIndex(format->findText(QStringLiteral("PostgreSQL server")));
  EXPECT_TRUE(dialog.toServer());
  EXPECT_FALSE(path->isEnabled());
  EXPECT_TRUE(serverField->isEnabled());
  EXPECT_EQ(dialog.schema(), QStringLiteral("sales"));
  serverField->setText(QStringLiteral(" host=db dbname=apps "));
  EXPECT_EQ(dialog.conninfo(), QStringLiteral("host=db dbname=apps"));
}

TEST_F(ServerExportTest, TheWholeTableGoesToTheServerAndTheReportIsShown) {
  SKIP_WITHOUT_FIXTURES();
  const QString path = copyFixtureTable(QStringLiteral("geog/County.DB"), work.path());
  TableWindow* window = TableWindow::open(path);
  ASSERT_NE(window, nullptr);
  window->tools()->exportToServer(target(), QStringLiteral("geog"));
  ASSERT_TRUE(settle(window));
  ASSERT_TRUE(window->tools()->lastProblem().isEmpty())
      << window->tools()->lastProblem().toStdString();
  ASSERT_EQ(messages.texts("information").size(), 1);
  EXPECT_TRUE(messages.texts("information").first().contains(QStringLiteral("1 moved")));
  EXPECT_EQ(psql(target(), QStringLiteral("SELECT count(*) FROM geog.\"County\"")),
            QStringLiteral("3218"));
}

TEST_F(ServerExportTest, AServerThatRefusesIsNamedWithItsReason) {
  SKIP_WITHOUT_FIXTURES();
  const QString path = copyFixtureTable(QStringLiteral("geog/County.DB"), work.path());
  TableWindow* window = TableWindow::open(path);
  ASSERT_NE(window, nullptr);
  window->tools()->exportToServer(server + QStringLiteral(" dbname=no_such_database_here"),
                                  QStringLiteral("geog"));
  ASSERT_TRUE(settle(window));
  EXPECT_TRUE(window->tools()->lastProblem().contains(
      QStringLiteral("database \"no_such_database_here\" does not exist")))
      << window->tools()->lastProblem().toStdString();
  EXPECT_EQ(messages.texts("stop").size(), 1);
}

}  // namespace
