// The grid's scroll bar stands for the whole table, not for the window of
// rows the grid's model holds.
#include "host/windows/table_scroll_bar.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QWheelEvent>

#include "host/windows/foreign_table_model.h"
#include "host/windows/table_find.h"
#include "host/windows/table_tools.h"
#include "host/windows/table_window.h"
#include "tests/windows/sqlite_rows.h"
#include "tests/windows/window_test_support.h"

namespace {

using host::ForeignTableModel;
using host::TableScrollBar;
using host::TableWindow;

constexpr qint64 kRows = 1000000;  // ten windows of rows

class TableScrollBarTest : public WindowTest {
 protected:
  void SetUp() override {
    const QString path = m_work.file(QStringLiteral("MILLION.DB"));
    writeSqliteRows(path, QStringLiteral("CREATE TABLE \"MILLION\" (\"N\" LONG_INT)"),
                    QStringLiteral("i"), 0, kRows);
    m_window = TableWindow::open(path);
    ASSERT_NE(m_window, nullptr);
    QCoreApplication::processEvents();
    m_bar = m_window->findChild<TableScrollBar*>(QStringLiteral("tableScrollBar"));
    ASSERT_NE(m_bar, nullptr);
  }

  QTableView* grid() const { return m_window->grid(); }
  // The table row the grid is scrolled to (at the end, the last row sits
  // at the bottom and the one above it shows in part).
  qint64 topRow() const {
    return m_window->model()->tableRow(grid()->verticalScrollBar()->value());
  }
  // Whether the table's last row is in view, whole.
  bool lastRowShown() const {
    const auto* model = grid()->model();
    return m_window->model()->tableRow(model->rowCount() - 1) == kRows - 1 &&
           grid()->visualRect(model->index(model->rowCount() - 1, 0)).bottom() <
               grid()->viewport()->height();
  }
  // The number in the grid's top row (row i holds i + 1).
  QString topNumber() const {
    return grid()->model()->data(grid()->model()->index(grid()->rowAt(0), 0)).toString();
  }

  TempWorkDir m_work{TempWorkDir::Contents::Empty};
  TableWindow* m_window = nullptr;
  TableScrollBar* m_bar = nullptr;
};

TEST_F(TableScrollBarTest, TheThumbFollowsTheEndsAndGoTo) {
  EXPECT_EQ(grid()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_TRUE(m_bar->isVisible());
  // A table whose rows all fit has none.
  TempWorkDir small(TempWorkDir::Contents::Empty);
  const QString few = small.file(QStringLiteral("FEW.DB"));
  writeSqliteRows(few, QStringLiteral("CREATE TABLE \"FEW\" (\"N\" LONG_INT)"), QStringLiteral("i"),
                  0, 3);
  TableWindow* other = TableWindow::open(few);
  ASSERT_NE(other, nullptr);
  QCoreApplication::processEvents();
  EXPECT_FALSE(other->findChild<TableScrollBar*>(QStringLiteral("tableScrollBar"))->isVisible());
  other->close();
  EXPECT_GT(m_bar->rowAt(m_bar->maximum()), kRows - 100);
  EXPECT_EQ(m_bar->value(), 0);

  QTest::keyClick(grid(), Qt::Key_End, Qt::ControlModifier);
  QCoreApplication::processEvents();
  EXPECT_EQ(m_window->recordText(), QStringLiteral("Record %1 of %1").arg(kRows));
  EXPECT_EQ(m_bar->value(), m_bar->maximum());
  EXPECT_EQ(topRow(), m_bar->rowAt(m_bar->maximum()));
  EXPECT_TRUE(lastRowShown());

  m_window->goToRecord(249999);
  QCoreApplication::processEvents();
  EXPECT_EQ(m_window->recordText(), QStringLiteral("Record 250000 of %1").arg(kRows));
  EXPECT_EQ(m_bar->value(), m_bar->valueOf(topRow()));
  EXPECT_LE(topRow(), 249999);
  EXPECT_GT(topRow() + grid()->verticalScrollBar()->pageStep(), 249999);

  QTest::keyClick(grid(), Qt::Key_Home, Qt::ControlModifier);
  QCoreApplication::processEvents();
  EXPECT_EQ(m_bar->value(), 0);
  EXPECT_EQ(topNumber(), QStringLiteral("1"));
}

// Dragged to a value, the bar shows the table rows it stands for; the
// keyboard goes on from there.
TEST_F(TableScrollBarTest, DraggingTheThumbShowsThoseRows) {
  m_bar->setSliderDown(true);
  m_bar->setSliderPosition(m_bar->valueOf(kRows / 2));
  m_bar->setSliderDown(false);
  QCoreApplication::processEvents();
  EXPECT_EQ(topRow(), kRows / 2);
  EXPECT_EQ(topNumber(), QString::number(kRows / 2 + 1));
  EXPECT_EQ(m_bar->value(), m_bar->valueOf(kRows / 2));
  EXPECT_LE(grid()->model()->rowCount(), ForeignTableModel::kWindowRows);
  // Record 1 left the grid: the top one is current.
  EXPECT_EQ(m_window->recordText(),
            QStringLiteral("Record %1 of %2").arg(kRows / 2 + 1).arg(kRows));
  QTest::keyClick(grid(), Qt::Key_Down);
  EXPECT_EQ(m_window->recordText(),
            QStringLiteral("Record %1 of %2").arg(kRows / 2 + 2).arg(kRows));

  m_bar->setSliderDown(true);
  m_bar->setSliderPosition(m_bar->maximum());
  m_bar->setSliderDown(false);
  QCoreApplication::processEvents();
  EXPECT_EQ(topRow(), m_bar->rowAt(m_bar->maximum()));
  EXPECT_TRUE(lastRowShown());
  EXPECT_EQ(m_bar->value(), m_bar->maximum());
}

// The wheel over the grid scrolls it, and the thumb goes along.
TEST_F(TableScrollBarTest, TheWheelOverTheGridMovesTheThumb) {
  const QPoint at = grid()->viewport()->rect().center();
  QWheelEvent wheel(at, grid()->viewport()->mapToGlobal(at), {}, QPoint(0, -120 * 4), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(grid()->viewport(), &wheel);
  QCoreApplication::processEvents();
  EXPECT_GT(topRow(), 0);
  EXPECT_EQ(m_bar->value(), m_bar->valueOf(topRow()));
}

// Find takes the grid far into the table, and the thumb goes along.
TEST_F(TableScrollBarTest, TheThumbFollowsFind) {
  host::FindRequest request;
  request.text = QString::number(kRows * 3 / 4);
  request.field = 0;
  request.match = host::FindRequest::Match::Exact;
  m_window->tools()->find(request, true);
  ASSERT_TRUE(QTest::qWaitFor([this] { return !m_window->tools()->busy(); }, 120000));
  EXPECT_EQ(m_window->recordText(),
            QStringLiteral("Record %1 of %2").arg(kRows * 3 / 4).arg(kRows));
  EXPECT_EQ(m_bar->value(), m_bar->valueOf(topRow()));
  EXPECT_GT(m_bar->value(), m_bar->maximum() / 2);
}

}  // namespace
