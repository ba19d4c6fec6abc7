// The table window as a data tool: sort from the header, filter, find,
// copy, export of the view and printing, over real Paradox tables.
#include "host/windows/table_tools.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "host/tables/view/table_view.h"
#include "host/tables/view/view_rows.h"
#include "host/windows/filter_dialog.h"
#include "host/windows/foreign_table_model.h"
#include "host/windows/table_window.h"
#include "tests/paradox/pxlib_oracle.h"
#include "tests/windows/window_test_support.h"

namespace {

using host::TableWindow;

class TableToolsTest : public WindowTest {
 protected:
  TableWindow* open(const char* fixture) {
    TableWindow* window = TableWindow::open(paradoxFixture(fixture));
    EXPECT_NE(window, nullptr) << messages.texts("stop").join("; ").toStdString();
    return window;
  }
  static bool settle(TableWindow* window) {
    return QTest::qWaitFor([window] { return !window->tools()->busy(); }, 20000);
  }
  static QVariant value(TableWindow* window, int row, int column) {
    const auto* model = window->model();
    return model->data(model->index(row, column), host::ForeignTableModel::kValueRole);
  }
  static int column(TableWindow* window, const char* name) {
    return window->view().definition().indexOf(QString::fromLatin1(name));
  }
  static void clickHeader(TableWindow* window, int section, Qt::KeyboardModifiers modifiers = {}) {
    QHeaderView* header = window->grid()->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, modifiers, at);
  }
};

TEST_F(TableToolsTest, AHeaderClickSortsUpThenDownAndShiftAddsAKey) {
  SKIP_WITHOUT_FIXTURES();
  TableWindow* window = open("geog/County.DB");
  ASSERT_NE(window, nullptr);
  const int count = window->model()->rowCount();
  const int last = window->view().definition().fields.size() - 1;
  const host::FieldType type = window->view().definition().fields[last].type;
  window->grid()->horizontalHeader()->resizeSections(QHeaderView::Fixed);
  window->grid()->scrollTo(window->model()->index(0, last));
  clickHeader(window, last);
  ASSERT_TRUE(settle(window));
  ASSERT_EQ(window->tools()->sortKeys().size(), 1);
  EXPECT_FALSE(window->tools()->sortKeys().first().descending);
  ASSERT_EQ(window->model()->rowCount(), count);
  for (int row = 1; row < count; ++row)
    ASSERT_LE(host::compareForSort(type, value(window, row - 1, last), value(window, row, last)), 0)
        << "row " << row;
  clickHeader(window, last);
  ASSERT_TRUE(settle(window));
  EXPECT_TRUE(window->tools()->sortKeys().first().descending);
  EXPECT_GE(host::compareForSort(type, value(window, 0, last), value(window, count - 1, last)), 0);
  clickHeader(window, 0, Qt::ShiftModifier);
  ASSERT_TRUE(settle(window));
  EXPECT_EQ(window->tools()->sortKeys().size(), 2);
  // Every row is still there once.
  QSet<qint64> rows;
  for (int row = 0; row < count; ++row) rows.insert(window->view().tableRow(row));
  EXPECT_EQ(rows.size(), count);
}

TEST_F(TableToolsTest, AFilterShowsNOfNRecordsAndClearsInOneStep) {
  SKIP_WITHOUT_FIXTURES();
  TableWindow* window = open("db/CUSTOMER.DB");
  ASSERT_NE(window, nullptr);
  const int city = column(window, "City");
  int inAptos = 0;
  for (int row = 0; row < window->model()->rowCount(); ++row)
    inAptos += value(window, row, city).toString() == QLatin1String("Aptos");
  ASSERT_GT(inAptos, 0);
  QStringList texts(window->view().definition().fields.size());
  texts[city] = QStringLiteral("Aptos");
  ASSERT_TRUE(window->tools()->setFilter(texts));
  ASSERT_TRUE(settle(window));
  EXPECT_EQ(window->model()->rowCount(), inAptos);
  for (int row = 0; row < inAptos; ++row) EXPECT_EQ(value(window, row, city), "Aptos");
  EXPECT_EQ(window->tools()->filterText(), QStringLiteral("%1 of 20 records").arg(inAptos));
  EXPECT_EQ(window->findChild<QLabel*>("filterLabel")->text(), window->tools()->filterText());

  // A condition that does not parse changes nothing.
  texts[city] = QStringLiteral(">");
  QString error;
  EXPECT_FALSE(window->tools()->setFilter(texts, &error));
  EXPECT_TRUE(error.contains("City")) << error.toStdString();
  EXPECT_EQ(window->model()->rowCount(), inAptos);

  window->tools()->clearFilter();
  ASSERT_TRUE(settle(window));
  EXPECT_EQ(window->model()->rowCount(), 20);
  EXPECT_TRUE(window->tools()->filterText().isEmpty());
}

TEST_F(TableToolsTest, TheFilterDialogRefusesAConditionThatDoesNotParseAndSaysWhere) {
  host::TableDef def;
  def.name = QStringLiteral("T.DB");
  def.fields = {{QStringLiteral("N"), host::FieldType::Long, 0}};
  host::FilterDialog dialog(def, {QStringLiteral("1, >x")});
  dialog.show();
  dialog.accept();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  const QString shown = dialog.findChild<QLabel*>("filterError")->text();
  EXPECT_TRUE(shown.contains("At character 5")) << shown.toStdString();
}

// Typing goes into the first condition at once, and Tab runs down the
// conditions to the buttons with no stop in between that shows nothing.
TEST_F(TableToolsTest, TheFilterDialogTakesTypingInItsFirstFieldAndTabsDown) {
  host::TableDef def;
  def.name = QStringLiteral("T.DB");
  def.fields = {{QStringLiteral("N"), host::FieldType::Long, 0},
                {QStringLiteral("Name"), host::FieldType::Alpha, 20}};
  host::FilterDialog dialog(def, {});
  dialog.show();
  QWidget* first = dialog.findChild<QLineEdit*>("condition_0");
  ASSERT_EQ(dialog.focusWidget(), first);
  QStringList stops;
  QWidget* stop = first;
  for (int i = 0; i < 4; ++i) {
    stop = stop->nextInFocusChain();
    while (!(stop->focusPolicy() & Qt::TabFocus) || !stop->isVisibleTo(&dialog))
      stop = stop->nextInFocusChain();
    stops << (qobject_cast<QLineEdit*>(stop) ? stop->objectName() : stop->metaObject()->className());
  }
  EXPECT_EQ(stops, QStringList({"condition_1", "QPushButton", "QPushButton", "condition_0"}));
}

TEST_F(TableToolsTest, FindNextWrapsPastTheEndAndPreviousGoesBack) {
  SKIP_WITHOUT_FIXTURES();
  TableWindow* window = open("db/CUSTOMER.DB");
  ASSERT_NE(window, nullptr);
  const int city = column(window, "City");
  QList<int> aptos;
  for (int row = 0; row < window->model()->rowCount(); ++row)
    if (value(window, row, city).toString() == QLatin1String("Aptos")) aptos << row;
  ASSERT_GE(aptos.size(), 2);
  host::FindRequest request;
  request.text = QStringLiteral("aptos");
  request.field = city;
  request.match = host::FindRequest::Match::Exact;
  window->goToRecord(aptos.last());
  window->tools()->find(request, true);
  ASSERT_TRUE(settle(window));
  EXPECT_EQ(window->grid()->currentIndex().row(), aptos.first());
  EXPECT_EQ(window->grid()->currentIndex().column(), city);
  window->tools()->find(request, false);
  ASSERT_TRUE(settle(window));
  EXPECT_EQ(window->grid()->currentIndex().row(), aptos.last());
}

TEST_F(TableToolsTest, CopyGivesTabSeparatedTextWithAHeaderLine) {
  SKIP_WITHOUT_FIXTURES();
  TableWindow* window = open("rparadox/TypSammlung.DB");
  ASSERT_NE(window, nullptr);
  auto* grid = window->grid();
  grid->selectionModel()->select(
      QItemSelection(window->model()->index(0, 0), window->model()->index(1, 1)),
      QItemSelectionModel::Select);
  const QStringList lines = window->tools()->copySelection().split('\n');
  ASSERT_GE(lines.size(), 3);
  EXPECT_EQ(lines[0], "Alpha\tNumerisch");
  EXPECT_EQ(lines[1], "AAA Irgendein Text\t40");
  EXPECT_EQ(lines[2], "Erste Zeile\t23");
}

// The keyboard extends the selection as Shift+click does: a block of whole
// rows and columns, copied as such.
TEST_F(TableToolsTest, ShiftArrowsSelectABlockThatCopiesWhole) {
  SKIP_WITHOUT_FIXTURES();
  TableWindow* window = open("rparadox/TypSammlung.DB");
  ASSERT_NE(window, nullptr);
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  auto* grid = window->grid();
  grid->setFocus();
  grid->setCurrentIndex(window->model()->index(0, 0));
  QTest::keyClick(grid, Qt::Key_Down, Qt::ShiftModifier);
  QTest::keyClick(grid, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(grid->selectionModel()->selectedIndexes().size(), 4);
  const QStringList lines = window->tools()->copySelection().split('\n');
  ASSERT_GE(lines.size(), 3);
  EXPECT_EQ(lines[0], "Alpha\tNumerisch");
  EXPECT_EQ(lines[1], "AAA Irgendein Text\t40");
  EXPECT_EQ(lines[2], "Erste Zeile\t23");
}

TEST_F(TableToolsTest, ExportWritesTheFilteredAndSortedView) {
  SKIP_WITHOUT_FIXTURES();
  TableWindow* window = open("db/CUSTOMER.DB");
  ASSERT_NE(window, nullptr);
  const int city = column(window, "City");
  const int number = column(window, "CustNo");
  QStringList texts(window->view().definition().fields.size());
  texts[city] = QStringLiteral("Aptos or Los Gatos");
  ASSERT_TRUE(window->tools()->setFilter(texts));
  ASSERT_TRUE(settle(window));
  window->tools()->sortBy({{number, true}});
  ASSERT_TRUE(settle(window));
  QStringList expected;
  for (int row = 0; row < window->model()->rowCount(); ++row)
    expected << value(window, row, number).toString();
  QTemporaryDir dir;
  const QString out = dir.filePath("view.csv");
  window->tools()->exportView(host::exporting::Format::Csv, out);
  ASSERT_TRUE(settle(window));
  ASSERT_TRUE(window->tools()->lastProblem().isEmpty())
      << window->tools()->lastProblem().toStdString();
  QFile file(out);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QStringList numbers;
  file.readLine();
  // CustNo comes first and no memo starts a line with digits and a comma here.
  for (const QByteArray& line : file.readAll().split('\n')) {
    const int comma = line.indexOf(',');
    bool isNumber = false;
    const int n = line.left(comma).toInt(&isNumber);
    if (comma > 0 && isNumber && expected.contains(QString::number(n)))
      numbers << QString::number(n);
  }
  EXPECT_EQ(numbers, expected);
}

// The workbook target is loaded on its first use, from a worker of the window.
TEST_F(TableToolsTest, ExportWritesAWorkbook) {
  SKIP_WITHOUT_FIXTURES();
  TableWindow* window = open("geog/County.DB");
  ASSERT_NE(window, nullptr);
  QTemporaryDir dir;
  const QString out = dir.filePath("county.xlsx");
  window->tools()->exportView(host::exporting::Format::Xlsx, out);
  ASSERT_TRUE(settle(window));
  ASSERT_TRUE(window->tools()->lastProblem().isEmpty())
      << window->tools()->lastProblem().toStdString();
  QFile file(out);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.read(2), QByteArray("PK"));
}

TEST_F(TableToolsTest, AQueryAnswerOpensReadOnlyBesideItsTextAndSorts) {
  SKIP_WITHOUT_FIXTURES();
  QTemporaryDir dir;
  for (const char* name : {"CUSTOMER.DB", "CUSTOMER.MB"})
    ASSERT_TRUE(QFile::link(paradoxFixture(QStringLiteral("db/") + name), dir.filePath(name)));
  const QString query = dir.filePath("aptos.qbe");
  QFile file(query);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(
      "Query\r\nANSWER: :PRIV:ANSWER.DB\r\n\r\ncustomer.db | CustNo | City |\r\n"
      "            | CheckPlus | Aptos |\r\n\r\nEndQuery\r\n");
  file.close();
  // The user's private folder, where the answer the query names is written
  // as the command line writes it.
  QTemporaryDir data;
  const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
  TableWindow* window = nullptr;
  TableWindow::openQuery(query, [&](TableWindow* answer) { window = answer; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return window || !messages.texts("stop").isEmpty(); }, 20000));
  if (dataHome.isNull()) {
    qunsetenv("XDG_DATA_HOME");
  } else {
    qputenv("XDG_DATA_HOME", dataHome);
  }
  ASSERT_NE(window, nullptr) << messages.texts("stop").join("; ").toStdString();
  EXPECT_TRUE(window->isAnswer());
  EXPECT_EQ(window->model()->rowCount(), 3);
  const QString written = data.filePath("vardeck/priv/ANSWER.DB");
  EXPECT_EQ(messages.texts("status"), QStringList({"The answer is written to " + written}));
  auto px = PxTable::open(written);
  ASSERT_NE(px, nullptr) << "pxlib cannot open " << written.toStdString();
  EXPECT_EQ(px->records(), 3);
  ASSERT_EQ(px->fields().size(), 1);
  EXPECT_EQ(px->fields().first().name, "CustNo");
  {
    // An answer that cannot go where the query names it (over the table it
    // reads) is still shown, and the window says why it was not written.
    QFile over(dir.filePath("over.qbe"));
    ASSERT_TRUE(over.open(QIODevice::WriteOnly));
    over.write(
        "Query\r\nANSWER: :WORK:CUSTOMER.DB\r\n\r\ncustomer.db | CustNo | City |\r\n"
        "            | CheckPlus | Aptos |\r\n\r\nEndQuery\r\n");
    over.close();
    TableWindow* shown = nullptr;
    TableWindow::openQuery(over.fileName(), [&](TableWindow* answer) { shown = answer; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown != nullptr; }, 20000));
    EXPECT_EQ(shown->model()->rowCount(), 3);
    ASSERT_EQ(messages.texts("stop").size(), 1);
    EXPECT_TRUE(messages.texts("stop").first().contains("the query reads that table"))
        << messages.texts("stop").first().toStdString();
    messages.clear();
  }
  auto* text = window->findChild<QPlainTextEdit*>("queryText");
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->toPlainText().contains("Aptos"));
  for (QAction* action : window->findChildren<QAction*>())
    EXPECT_NE(action->text(), QStringLiteral("&Restructure..."))
        << "an answer has no files to change";
  window->tools()->sortBy({{0, true}});
  ASSERT_TRUE(settle(window));
  ASSERT_TRUE(window->tools()->lastProblem().isEmpty())
      << window->tools()->lastProblem().toStdString();
  EXPECT_EQ(value(window, 0, 0).toInt(), 14);
  EXPECT_EQ(value(window, 2, 0).toInt(), 12);

  // A ~ variable's value is asked for.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(
      "Query\r\n\r\ncustomer.db | CustNo | City |\r\n | CheckPlus | ~town |\r\n\r\nEndQuery\r\n");
  file.close();
  messages.values << "Aptos";
  TableWindow* asked = nullptr;
  TableWindow::openQuery(query, [&](TableWindow* answer) { asked = answer; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return asked || !messages.texts("stop").isEmpty(); }, 20000));
  ASSERT_NE(asked, nullptr) << messages.texts("stop").join("; ").toStdString();
  EXPECT_EQ(messages.texts("value"), QStringList({"A value for ~TOWN:"}));
  EXPECT_EQ(asked->model()->rowCount(), 3);

  // A query that changes tables shows what it would change and asks first;
  // answered No, it writes nothing and opens nothing.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(
      "Query\r\n\r\ncustomer.db | City |\r\n | Aptos, changeto Soquel |\r\n\r\nEndQuery\r\n");
  file.close();
  const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
  TableWindow* changing = nullptr;
  TableWindow::openQuery(query, [&](TableWindow* answer) { changing = answer; });
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !messages.texts("question").isEmpty() || !messages.texts("stop").isEmpty(); },
      20000));
  EXPECT_EQ(changing, nullptr);
  ASSERT_EQ(messages.texts("question").size(), 1)
      << messages.texts("stop").join("; ").toStdString();
  EXPECT_TRUE(messages.texts("question")
                  .first()
                  .contains("CUSTOMER.DB: 0 inserted, 0 deleted, 3 changed, 0 key violations"))
      << messages.texts("question").first().toStdString();
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), before);

  // A query that finds opens its table at the first record it selects.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write("Query\r\n\r\ncustomer.db | City |\r\nfind | Aptos |\r\n\r\nEndQuery\r\n");
  file.close();
  TableWindow* found = nullptr;
  TableWindow::openQuery(query, [&](TableWindow* table) { found = table; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return found || messages.texts("stop").size() > 0; }, 20000));
  ASSERT_NE(found, nullptr) << messages.texts("stop").join("; ").toStdString();
  EXPECT_FALSE(found->isAnswer()) << "the table itself";
  EXPECT_EQ(found->recordText(), "Record 12 of 20");
}

TEST_F(TableToolsTest, PrintingMakesAPagedReport) {
  SKIP_WITHOUT_FIXTURES();
  TableWindow* window = open("geog/County.DB");
  ASSERT_NE(window, nullptr);
  QTemporaryDir dir;
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir.filePath("county.pdf"));
  ASSERT_TRUE(window->tools()->printTo(printer));
  QFile pdf(dir.filePath("county.pdf"));
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  const QByteArray bytes = pdf.readAll();
  EXPECT_TRUE(bytes.startsWith("%PDF"));
  const int pages = bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") +
                    bytes.count("/Type /Page>") + bytes.count("/Type /Page ");
  EXPECT_GT(pages, 20) << "3218 rows on one page?";
}

}  // namespace

// A table without its blob file: the export writes NULLs where the memos and
// graphics are, and says so rather than reporting a plain success.
TEST_F(TableToolsTest, AnExportSaysWhichValuesItCouldNotRead) {
  SKIP_WITHOUT_FIXTURES();
  QTemporaryDir dir;
  const QString table = dir.filePath("biolife.db");
  ASSERT_TRUE(QFile::copy(paradoxFixture("rparadox/biolife.db"), table));
  TableWindow* window = TableWindow::open(table);
  ASSERT_NE(window, nullptr);
  const QString out = dir.filePath("biolife.csv");
  window->tools()->exportView(host::exporting::Format::Csv, out);
  ASSERT_TRUE(settle(window));
  const QStringList said = messages.texts("information");
  ASSERT_EQ(said.size(), 1);
  EXPECT_TRUE(said[0].contains("56 values could not be read and were written as empty (NULL)"))
      << said[0].toStdString();
  EXPECT_TRUE(said[0].contains("field Notes of record 1")) << said[0].toStdString();
  QFile file(out);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_FALSE(file.readAll().contains("\"\""));
}
