#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QtEndian>

#include "host/windows/foreign_table_model.h"
#include "host/windows/long_query_dialog.h"
#include "host/windows/row_cache.h"
#include "host/windows/table_scroll_bar.h"
#include "host/windows/table_window.h"
#include "paradox/paradox_writer.h"
#include "tests/windows/window_test_support.h"

namespace {

using host::ForeignTableModel;
using host::TableWindow;

class HugeTableTest : public WindowTest {};

// As many rows of one letter as 65535 blocks of 32 KB can hold, over a
// sparse file of their size: a header the block check cannot refuse.
constexpr qint64 kClaimedRows = 65535LL * ((32 * 1024 - 6) / 1);

QString writeHugeClaim(const TempWorkDir& work) {
  const QString path = work.file("HUGE.DB");
  EXPECT_TRUE(host::paradox::writeTable(path, {"HUGE.DB", {{"C", host::FieldType::Alpha, 1}}, 0},
                                        {{QStringLiteral("a")}, {QStringLiteral("b")}}));
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadWrite));
  QByteArray header = file.read(0x12);
  const int headerSize = qFromLittleEndian<quint16>(header.constData() + 0x02);
  header[0x05] = 32;
  qToLittleEndian<quint32>(quint32(kClaimedRows), header.data() + 0x06);
  qToLittleEndian<quint16>(65535, header.data() + 0x0C);
  EXPECT_TRUE(file.seek(0));
  EXPECT_EQ(file.write(header), header.size());
  EXPECT_TRUE(file.resize(headerSize + 65535LL * 32 * 1024));
  return path;
}

TEST_F(HugeTableTest, AHeaderClaimingTwoBillionRowsOpensInABoundedGrid) {
  TempWorkDir work(TempWorkDir::Contents::Empty);
  TableWindow* window = TableWindow::open(writeHugeClaim(work));
  ASSERT_NE(window, nullptr)
      << (messages.shown.isEmpty() ? QString() : messages.shown.last().text).toStdString();
  window->show();
  EXPECT_EQ(window->recordText(), QStringLiteral("Record 1 of %1").arg(kClaimedRows));
  EXPECT_LE(window->grid()->model()->rowCount(), ForeignTableModel::kWindowRows);
  EXPECT_LE(window->grid()->verticalHeader()->count(), ForeignTableModel::kWindowRows);

  // The row numbers' column holds the last record's number whole.
  const QHeaderView* numbers = window->grid()->verticalHeader();
  EXPECT_GE(numbers->width(), numbers->fontMetrics().horizontalAdvance(
                                  QString::number(kClaimedRows)))
      << "the row numbers' column cuts " << kClaimedRows;

  QTest::keyClick(window->grid(), Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(window->recordText().left(QStringLiteral("Record %1 of").arg(kClaimedRows).size()),
            QStringLiteral("Record %1 of").arg(kClaimedRows));
  EXPECT_LE(window->grid()->verticalHeader()->count(), ForeignTableModel::kWindowRows);
  EXPECT_EQ(window->model()->windowFirst() + window->grid()->model()->rowCount(), kClaimedRows);
  // The scroll bar stands for every row claimed, in an int.
  auto* bar = window->findChild<host::TableScrollBar*>(QStringLiteral("tableScrollBar"));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_GT(bar->rowAt(bar->maximum()), kClaimedRows - 100);
  bar->setSliderDown(true);
  bar->setSliderPosition(bar->valueOf(kClaimedRows / 2));
  bar->setSliderDown(false);
  QCoreApplication::processEvents();
  const qint64 top = window->model()->tableRow(window->grid()->verticalScrollBar()->value());
  EXPECT_LE(std::abs(top - kClaimedRows / 2), 2) << top;
  EXPECT_LE(window->grid()->verticalHeader()->count(), ForeignTableModel::kWindowRows);

  // Back at the top, the rows that are really there read.
  QTest::keyClick(window->grid(), Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(window->recordText(), QStringLiteral("Record 1 of %1").arg(kClaimedRows));
  const auto* model = window->grid()->model();
  EXPECT_EQ(model->data(model->index(1, 0)).toString(), QStringLiteral("b"));
}

// Going on row by row past the window's last row moves the window on.
TEST_F(HugeTableTest, StepsPastTheWindowsEdge) {
  TempWorkDir work(TempWorkDir::Contents::Empty);
  TableWindow* window = TableWindow::open(writeHugeClaim(work));
  ASSERT_NE(window, nullptr);
  window->show();
  window->goToRecord(ForeignTableModel::kWindowRows - 2);
  QTest::keyClick(window->grid(), Qt::Key_Down);  // the window's last row
  QCoreApplication::processEvents();
  QTest::keyClick(window->grid(), Qt::Key_Down);
  EXPECT_EQ(window->recordText().section(QLatin1Char(' '), 0, 1),
            QStringLiteral("Record %1").arg(ForeignTableModel::kWindowRows + 1));
  EXPECT_GT(window->model()->windowFirst(), 0);
}

// Scrolled (by the wheel) to the end of its own bar, which spans the window
// of rows, the grid goes on with the rows after the window's, the record
// shown at the top staying there.
TEST_F(HugeTableTest, ScrollingToTheBarsEndMovesTheWindowOn) {
  TempWorkDir work(TempWorkDir::Contents::Empty);
  TableWindow* window = TableWindow::open(writeHugeClaim(work));
  ASSERT_NE(window, nullptr);
  window->show();
  QScrollBar* bar = window->grid()->verticalScrollBar();
  bar->triggerAction(QAbstractSlider::SliderToMaximum);
  const qint64 top = window->model()->tableRow(window->grid()->rowAt(0));
  QCoreApplication::processEvents();
  EXPECT_GT(window->model()->windowFirst(), 0);
  EXPECT_LT(bar->value(), bar->maximum());
  EXPECT_EQ(window->model()->tableRow(window->grid()->rowAt(0)), top);
  // Record 1 is no longer in the grid: the top one is current.
  EXPECT_EQ(window->recordText(), QStringLiteral("Record %1 of %2").arg(top + 1).arg(kClaimedRows));
  EXPECT_LE(window->grid()->verticalHeader()->count(), ForeignTableModel::kWindowRows);
}

// A long query shows its dialog only past half a second, and its Cancel
// stops the query at the next question.
TEST_F(HugeTableTest, ALongQueryShowsACancelThatStopsIt) {
  host::LongQueryDialog watch;
  EXPECT_TRUE(watch.carryOn(100));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_TRUE(watch.carryOn(host::LongQueryDialog::kShowAfterMs + 100));
  auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->objectName(), QStringLiteral("longQueryDialog"));
  auto* cancel = dialog->findChild<QPushButton*>();
  ASSERT_NE(cancel, nullptr);
  QTest::mouseClick(cancel, Qt::LeftButton);
  EXPECT_FALSE(watch.carryOn(host::LongQueryDialog::kShowAfterMs + 200));
  watch.ended();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_TRUE(watch.carryOn(100));
}

// A row refused while its table was busy with a long query is read again
// when asked for next; a row that cannot be read at all is kept as it is.
TEST_F(HugeTableTest, RowsRefusedDuringALongQueryAreNotKept) {
  int reads = 0;
  bool busy = true;
  host::RowCache cache(
      [&](qint64 index) -> host::Result<QVariantList> {
        ++reads;
        if (index == 1) return host::Status::error(host::Status::Code::Damaged, "bad");
        if (busy) return host::Status::error(host::Status::Code::Pending, "still reading");
        return QVariantList{index};
      },
      8, 4, 2);
  EXPECT_FALSE(cache.row(0));
  busy = false;
  ASSERT_TRUE(cache.row(0));
  EXPECT_EQ(reads, 8);
  EXPECT_FALSE(cache.row(1));
  EXPECT_EQ(reads, 8);
}

}  // namespace
