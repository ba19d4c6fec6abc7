// The table window over real Paradox tables: rows, headers, the current
// record, graphics, memos, NULLs and the code-page choice.
#include "host/windows/table_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QTableView>
#include <QTest>

#include "host/messages/recording_messages.h"
#include "host/windows/foreign_table_model.h"
#include "host/windows/row_cache.h"
#include "paradox/foreign_table.h"
#include "paradox/paradox_writer.h"
#include "tests/paradox/pxlib_oracle.h"
#include "tests/windows/window_test_support.h"

namespace {

using host::TableWindow;

class TableWindowTest : public WindowTest {};

QString header(const TableWindow& window, int column) {
  return window.grid()->model()->headerData(column, Qt::Horizontal).toString();
}

QString cell(const TableWindow& window, int row, int column) {
  const auto* model = window.grid()->model();
  return model->data(model->index(row, column)).toString();
}

bool hasCyrillic(const QString& text) {
  for (QChar c : text) {
    if (c.unicode() >= 0x0400 && c.unicode() <= 0x04FF) return true;
  }
  return false;
}

TEST_F(TableWindowTest, ShowsEveryRowWithFieldNamesAsHeadersAndTheCurrentRecord) {
  SKIP_WITHOUT_FIXTURES();
  const struct {
    const char* name;
    const char* table;
    int rows;
  } cases[] = {
      {"3.0, keyed, names with spaces", "mtdemo/CUSTOMER.DB", 28},
      {"7.x with memos", "db/CUSTOMER.DB", 20},
      {"mid-sized keyed", "geog/County.DB", 3218},
      {"every Paradox 7 type", "rparadox/TypSammlung.DB", 5},
      {"empty with blob fields", "rparadox/empty.db", 0},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    TableWindow* window = TableWindow::open(paradoxFixture(row.table));
    ASSERT_NE(window, nullptr) << messages.texts("stop").join("; ").toStdString();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->testAttribute(Qt::WA_DeleteOnClose));
    const auto* model = window->grid()->model();
    EXPECT_EQ(model->rowCount(), row.rows);
    auto table = host::ForeignTable::open(paradoxFixture(row.table));
    ASSERT_TRUE(table);
    const auto& fields = table.value()->definition().fields;
    ASSERT_EQ(model->columnCount(), fields.size());
    for (int i = 0; i < fields.size(); ++i) EXPECT_EQ(header(*window, i), fields[i].name);
    EXPECT_EQ(window->recordText(), row.rows ? QStringLiteral("Record 1 of %1").arg(row.rows)
                                             : QStringLiteral("No records"));
    if (row.rows > 2) {
      window->goToRecord(2);
      EXPECT_EQ(window->recordText(), QStringLiteral("Record 3 of %1").arg(row.rows));
    }
    window->close();
  }
  EXPECT_TRUE(messages.shown.isEmpty());
}

// A column is as wide as the rows on the first screen need, up to what its
// field can hold; its value is whole in a tooltip; a width the user drags
// stays with the table when it opens again.
TEST_F(TableWindowTest, ColumnsFitTheirRowsShowValuesWholeAndKeepADraggedWidth) {
  TempWorkDir work(TempWorkDir::Contents::Empty);
  const QString path = work.file("WIDE.DB");
  const QString longName = QString(51, u'x');
  ASSERT_TRUE(host::paradox::writeTable(
      path,
      {"WIDE.DB",
       {{"Id", host::FieldType::Long, 0}, {"Short", host::FieldType::Alpha, 51}, {"Long", host::FieldType::Alpha, 51}},
       0},
      {{1, QStringLiteral("Ann"), longName}, {2, QStringLiteral("Bo"), QStringLiteral("y")}}));
  auto* window = TableWindow::open(path);
  ASSERT_NE(window, nullptr);
  auto* grid = window->grid();
  const QFontMetrics metrics = grid->fontMetrics();
  EXPECT_LT(grid->columnWidth(1), metrics.horizontalAdvance(QString(20, u'W')))
      << "a column of short values is as wide as its field can be";
  EXPECT_GE(grid->columnWidth(1), metrics.horizontalAdvance("Short"));
  EXPECT_GT(grid->columnWidth(2), grid->columnWidth(1));
  EXPECT_EQ(grid->model()->index(0, 2).data(Qt::ToolTipRole).toString(), longName);

  grid->horizontalHeader()->resizeSection(1, 333);
  window->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  window = TableWindow::open(path);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->grid()->columnWidth(1), 333);
}

TEST_F(TableWindowTest, AJumpToTheLastRecordShowsTheLastRow) {
  SKIP_WITHOUT_FIXTURES();
  TableWindow* window = TableWindow::open(paradoxFixture("geog/County.DB"));
  ASSERT_NE(window, nullptr);
  window->resize(600, 400);
  QTest::qWait(0);
  window->goToRecord(3217);
  EXPECT_EQ(window->recordText(), QStringLiteral("Record 3218 of 3218"));
  auto table = host::ForeignTable::open(paradoxFixture("geog/County.DB"));
  ASSERT_TRUE(table);
  const auto last = table.value()->row(3217);
  ASSERT_TRUE(last);
  for (int column = 0; column < last->size(); ++column) {
    const auto* model = window->grid()->model();
    EXPECT_EQ(model->data(model->index(3217, column), host::ForeignTableModel::kValueRole),
              last->at(column));
  }
}

TEST_F(TableWindowTest, RowCacheKeepsFewBlocksAndRereadsNothingItHolds) {
  int reads = 0;
  host::RowCache cache(
      [&](qint64 index) -> host::Result<QVariantList> {
        ++reads;
        return QVariantList{index};
      },
      1'000'000, 64, 4);
  for (qint64 i = 0; i < 64; ++i) EXPECT_EQ(cache.row(i)->at(0).toLongLong(), i);
  EXPECT_EQ(reads, 64);
  for (qint64 i = 0; i < 64; ++i) cache.row(i);
  EXPECT_EQ(reads, 64);
  for (qint64 i = 0; i < 1'000'000; i += 5000) cache.row(i);
  EXPECT_LE(cache.blocksHeld(), 4);
  EXPECT_EQ(cache.row(999'999)->at(0).toLongLong(), 999'999);
  EXPECT_FALSE(cache.row(1'000'000));
}

TEST_F(TableWindowTest, NullsAreEmptyAndMemosShowTheirText) {
  SKIP_WITHOUT_FIXTURES();
  TableWindow* longs = TableWindow::open(paradoxFixture("fields/long.db"));
  ASSERT_NE(longs, nullptr);
  EXPECT_EQ(cell(*longs, 0, 1), QStringLiteral("1"));
  EXPECT_EQ(cell(*longs, 2, 1), QString());

  TableWindow* memos = TableWindow::open(paradoxFixture("fields/memo.db"));
  ASSERT_NE(memos, nullptr);
  const int memo = [&] {
    const auto& fields = memos->table().definition().fields;
    for (int i = 0; i < fields.size(); ++i) {
      if (fields[i].type == host::FieldType::Memo) return i;
    }
    return -1;
  }();
  ASSERT_GE(memo, 0);
  const auto* model = memos->grid()->model();
  const QString longMemo =
      model->data(model->index(0, memo), host::ForeignTableModel::kValueRole).toString();
  const QString shortMemo =
      model->data(model->index(1, memo), host::ForeignTableModel::kValueRole).toString();
  EXPECT_EQ(std::max(longMemo.size(), shortMemo.size()), 555);
  EXPECT_EQ(std::min(longMemo.size(), shortMemo.size()), 12);
  EXPECT_FALSE(cell(*memos, 0, memo).isEmpty());
  EXPECT_FALSE(cell(*memos, 0, memo).contains('\n'));
}

TEST_F(TableWindowTest, AGraphicCellShowsItsPicture) {
  SKIP_WITHOUT_FIXTURES();
  TableWindow* window = TableWindow::open(paradoxFixture("rparadox/biolife.db"));
  ASSERT_NE(window, nullptr);
  const int graphic = [&] {
    const auto& fields = window->table().definition().fields;
    for (int i = 0; i < fields.size(); ++i) {
      if (fields[i].type == host::FieldType::Graphic) return i;
    }
    return -1;
  }();
  ASSERT_GE(graphic, 0);
  const auto* model = window->grid()->model();
  const QPixmap thumbnail =
      model->data(model->index(0, graphic), Qt::DecorationRole).value<QPixmap>();
  ASSERT_FALSE(thumbnail.isNull());
  EXPECT_LE(thumbnail.height(), host::ForeignTableModel::kThumbnailHeight);
  EXPECT_GT(thumbnail.width(), 0);
  EXPECT_GE(window->grid()->verticalHeader()->defaultSectionSize(), thumbnail.height());
}

TEST_F(TableWindowTest, ATableThatNamesNoCodePageOffersTheChoiceAndCp866GivesCyrillic) {
  SKIP_WITHOUT_FIXTURES();
  TableWindow* named = TableWindow::open(paradoxFixture("rparadox/of_cp866.db"));
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->findChild<QWidget*>("codePageBar"), nullptr);
  EXPECT_TRUE(hasCyrillic(header(*named, 0) + cell(*named, 0, 0) + cell(*named, 0, 1)));

  TableWindow* window = TableWindow::open(paradoxFixture("rparadox/of.db"));
  ASSERT_NE(window, nullptr);
  auto* choice = window->findChild<QComboBox*>("codePageChoice");
  ASSERT_NE(choice, nullptr);
  EXPECT_TRUE(choice->isVisibleTo(window));
  auto firstRow = [&] {
    QString text;
    for (int column = 0; column < window->grid()->model()->columnCount(); ++column) {
      text += header(*window, column) + cell(*window, 0, column);
    }
    return text;
  };
  // Its language driver's code names CP866; another code page may be chosen.
  EXPECT_TRUE(hasCyrillic(firstRow()));
  const int dos = choice->findData(437);
  ASSERT_GE(dos, 0);
  choice->setCurrentIndex(dos);
  emit choice->activated(dos);
  EXPECT_FALSE(hasCyrillic(firstRow()));
  window->goToRecord(5);

  const int item = choice->findData(866);
  ASSERT_GE(item, 0);
  choice->setCurrentIndex(item);
  emit choice->activated(item);
  EXPECT_TRUE(hasCyrillic(firstRow()));
  EXPECT_EQ(window->grid()->model()->rowCount(), 2197);
  EXPECT_EQ(window->recordText(), QStringLiteral("Record 6 of 2197"));
  EXPECT_EQ(firstRow(), [&] {
    QString text;
    for (int column = 0; column < named->grid()->model()->columnCount(); ++column) {
      text += header(*named, column) + cell(*named, 0, column);
    }
    return text;
  }());

  // The menu offers the same choice for every table, and back again.
  auto* menu = window->findChild<QMenu*>("encodingMenu");
  ASSERT_NE(menu, nullptr);
  for (QAction* action : menu->actions()) {
    if (action->data().toInt() == 437 && action->isCheckable()) action->trigger();
  }
  EXPECT_FALSE(hasCyrillic(firstRow()));
  for (QAction* action : menu->actions()) {
    if (action->data().toInt() == 0 && action->isCheckable()) action->trigger();
  }
  EXPECT_TRUE(hasCyrillic(firstRow()));
  EXPECT_TRUE(messages.shown.isEmpty());

  // A code page typed by a name users know, case-blind; an unknown one is
  // refused with the names it takes.
  choice->setEditText(QStringLiteral("CP437"));
  emit choice->lineEdit()->returnPressed();
  EXPECT_FALSE(hasCyrillic(firstRow()));
  choice->setEditText(QStringLiteral("IBM866"));
  emit choice->lineEdit()->returnPressed();
  EXPECT_TRUE(hasCyrillic(firstRow()));
  choice->setEditText(QStringLiteral("klingon"));
  emit choice->lineEdit()->returnPressed();
  ASSERT_EQ(messages.shown.size(), 1);
  EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral("hp-roman8")));
  EXPECT_TRUE(hasCyrillic(firstRow()));
}

TEST_F(TableWindowTest, APasswordProtectedTableOpensOnlyWithItsPassword) {
  TempWorkDir work(TempWorkDir::Contents::Empty);
  const QString path = work.file("SECRET.DB");
  ASSERT_TRUE(writePxlibTable(path, {{1, "first"}, {2, "second"}}, "sesame"));
  const auto before = snapshot(work.path());
  const struct {
    const char* name;
    const char* answer;
    bool opens;
    const char* stopTitle;
  } cases[] = {
      {"right", "sesame", true, nullptr},
      {"wrong", "open up", false, "Wrong password"},
      {"empty (prompt cancelled)", "", false, nullptr},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    messages.clear();
    messages.passwords = QStringList{QString::fromLatin1(row.answer)};
    TableWindow* window = TableWindow::open(path);
    EXPECT_EQ(window != nullptr, row.opens);
    EXPECT_EQ(messages.texts("password").size(), 1);
    const QStringList stops = messages.texts("stop");
    if (row.stopTitle) {
      ASSERT_EQ(stops.size(), 1);
      EXPECT_EQ(messages.shown.last().title, QString::fromLatin1(row.stopTitle));
    } else {
      EXPECT_TRUE(stops.isEmpty()) << stops.join("; ").toStdString();
    }
    if (window) {
      EXPECT_EQ(window->grid()->model()->rowCount(), 2);
      EXPECT_EQ(cell(*window, 1, 1), QStringLiteral("second"));
      window->close();
    }
  }
  EXPECT_TRUE(snapshot(work.path()) == before);
}

TEST_F(TableWindowTest, ColumnsAreWideEnoughForTheirWidestValues) {
  TempWorkDir work(TempWorkDir::Contents::Empty);
  const QString path = work.file("WIDE.DB");
  const QDateTime late(QDate(2000, 12, 28), QTime(23, 59, 58));
  ASSERT_TRUE(host::paradox::writeTable(path,
                                        {"WIDE.DB",
                                         {{"C", host::FieldType::Alpha, 5},
                                          {"D", host::FieldType::Date, 0},
                                          {"S", host::FieldType::Timestamp, 0}},
                                         0},
                                        {{QStringLiteral("WWWWW"), late.date(), late}}));
  TableWindow* window = TableWindow::open(path);
  ASSERT_NE(window, nullptr);
  const QFontMetrics metrics = window->grid()->fontMetrics();
  for (int column = 0; column < 3; ++column) {
    SCOPED_TRACE(column);
    EXPECT_GE(window->grid()->columnWidth(column),
              metrics.horizontalAdvance(cell(*window, 0, column)) + 6);
  }
}

}  // namespace
