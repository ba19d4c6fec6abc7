// A query on an SQLite table that runs past half a second, for real: the
// key's index ignores case and its field does not, so every page of the
// table sorts all of its rows, and the letters' case makes that a real sort.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "host/windows/table_window.h"
#include "tests/windows/sqlite_rows.h"
#include "tests/windows/window_test_support.h"

namespace {

using host::TableWindow;

// Rows enough to pass half a second here: a faster machine gets more.
constexpr qint64 kFirstRows = 500000;
constexpr qint64 kMostRows = 4000000;
constexpr int kPollMs = 10;
constexpr int kLongestWaitMs = 60000;

// SLOW.DB with the rows `from` + 1 .. `to`: row i keyed i after three
// letters whose case spells i's lowest bits ("kKk0000000002"), so the
// table's order is number order and the key's is eight runs of it.
void growSlowTable(const QString& path, qint64 from, qint64 to) {
  writeSqliteRows(path,
                  QStringLiteral("CREATE TABLE \"SLOW\" (\"K\" CHAR(13), \"N\" LONG_INT, "
                                 "PRIMARY KEY(\"K\" COLLATE NOCASE))"),
                  QStringLiteral("printf('%s%s%s%010d', CASE WHEN i & 1 THEN 'K' ELSE 'k' END, "
                                 "CASE WHEN i & 2 THEN 'K' ELSE 'k' END, "
                                 "CASE WHEN i & 4 THEN 'K' ELSE 'k' END, i), i"),
                  from, to);
}

QProgressDialog* longQueryDialog() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QProgressDialog*>(widget);
    if (dialog && dialog->isVisible() && dialog->objectName() == QLatin1String("longQueryDialog"))
      return dialog;
  }
  return nullptr;
}

QString cell(TableWindow* window, int row) {
  const auto* model = window->grid()->model();
  return model->data(model->index(row, 0)).toString();
}

class SlowQueryTest : public WindowTest {};

// Ctrl+End sorts the whole table: the busy dialog comes, its Cancel stops
// the query, and the window goes on, saying what was not read.
TEST_F(SlowQueryTest, ASlowQueryIsCancelledThroughTheBusyDialog) {
  TempWorkDir work(TempWorkDir::Contents::Empty);
  const QString path = work.file(QStringLiteral("SLOW.DB"));
  qint64 rows = 0;
  for (qint64 wanted = kFirstRows; wanted <= kMostRows; wanted *= 2) {
    growSlowTable(path, rows, wanted);
    rows = wanted;
    TableWindow* window = TableWindow::open(path);
    ASSERT_NE(window, nullptr);
    QCoreApplication::processEvents();

    // Polled from inside the query, as the dialog lets events through.
    bool shown = false;
    QString unreadCell;
    QTimer poll;
    poll.setInterval(kPollMs);
    const QDeadlineTimer deadline(kLongestWaitMs);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QProgressDialog* dialog = longQueryDialog();
      if (!dialog) {
        if (deadline.hasExpired()) poll.stop();
        return;
      }
      poll.stop();
      shown = true;
      unreadCell = cell(window, 0);  // a row outside the page being read
      auto* cancel = dialog->findChild<QPushButton*>();
      ASSERT_NE(cancel, nullptr);
      QTest::mouseClick(cancel, Qt::LeftButton);
    });
    poll.start();
    QTest::keyClick(window->grid(), Qt::Key_End, Qt::ControlModifier);
    poll.stop();
    if (!shown) {  // over in less than half a second: try a larger table
      window->close();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      continue;
    }
    EXPECT_EQ(unreadCell, QStringLiteral("\u2026"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();  // the repaint asks for the rows again
    EXPECT_EQ(longQueryDialog(), nullptr) << "a repaint does not start the query again";
    EXPECT_EQ(window->recordText(), QStringLiteral("Record %1 of %1").arg(rows));
    const auto* label = window->findChild<QLabel*>(QStringLiteral("recordLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->text().contains(QStringLiteral("Reading was cancelled")))
        << label->text().toStdString();
    EXPECT_EQ(cell(window, window->grid()->currentIndex().row()), QStringLiteral("(not read)"));

    // The top of the table reads as before.
    QTest::keyClick(window->grid(), Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(window->recordText(), QStringLiteral("Record 1 of %1").arg(rows));
    EXPECT_EQ(cell(window, 0), QStringLiteral("KKK0000000007"));
    EXPECT_FALSE(label->text().contains(QStringLiteral("cancelled")));
    return;
  }
  GTEST_SKIP() << "this machine sorts " << kMostRows << " rows in less than half a second";
}

}  // namespace
