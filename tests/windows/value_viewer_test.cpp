// Every blob value opens in a viewer that shows it as text, a picture or hex
// with its length, and saves it to a file; formatted memos show their text.
#include "host/windows/value_viewer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "host/windows/table_window.h"
#include "paradox/code_page.h"
#include "paradox/foreign_table.h"
#include "paradox/paradox_writer.h"
#include "tests/support/file_bytes.h"
#include "tests/windows/window_test_support.h"

namespace {

using host::FieldDef;
using host::FieldType;
using host::ShownValue;

class ValueViewerTest : public WindowTest {};

QByteArray png() {
  QImage image(12, 7, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

TEST_F(ValueViewerTest, EachKindOfValueIsShownAsWhatItIs) {
  const QByteArray binary("\x00\x01\x02 binary \xFF", 12);
  const struct {
    const char* name;
    FieldType type;
    QVariant value;
    ShownValue::Kind kind;
    const char* shows;
  } cases[] = {
      {"memo", FieldType::Memo, QString("two\nlines"), ShownValue::Kind::Text, "two\nlines"},
      {"graphic", FieldType::Graphic, png(), ShownValue::Kind::Picture, "12 × 7"},
      {"binary image", FieldType::Binary, png(), ShownValue::Kind::Picture, "12 × 7"},
      {"binary", FieldType::Binary, binary, ShownValue::Kind::Hex, "00 01 02 20 62"},
      {"OLE", FieldType::Ole, binary, ShownValue::Kind::Hex, "12 bytes"},
      {"bytes", FieldType::Bytes, binary, ShownValue::Kind::Hex, "... binary ."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ShownValue shown = host::shownValue({"F", c.type, 0}, c.value, 1252);
    EXPECT_EQ(shown.kind, c.kind);
    EXPECT_TRUE((shown.text + shown.note).contains(QString::fromUtf8(c.shows)))
        << (shown.text + shown.note).toStdString();
  }
  EXPECT_TRUE(host::shownValue({"F", FieldType::Binary, 0}, binary, 0).note.contains("12 bytes"));
}

TEST_F(ValueViewerTest, AFormattedMemoShowsItsTextAndSaysItsFormattingIsDropped) {
  SKIP_WITHOUT_FIXTURES();
  auto table = host::ForeignTable::open(paradoxFixture("fields/fmemo.db"));
  ASSERT_TRUE(table);
  const FieldDef field = (*table)->definition().fields[1];
  ASSERT_EQ(field.type, FieldType::FormattedMemo);
  const int codePage = (*table)->info().textCodePage;
  const ShownValue first = host::shownValue(field, (*table)->row(0).value()[1], codePage);
  EXPECT_EQ(first.kind, ShownValue::Kind::Text);
  EXPECT_EQ(first.text, "123");
  EXPECT_TRUE(first.note.contains("formatting"));
  const ShownValue second = host::shownValue(field, (*table)->row(1).value()[1], codePage);
  EXPECT_TRUE(second.text.startsWith("01234567890012345678900")) << second.text.toStdString();
  EXPECT_EQ(second.text.size(), 560);

  // The grid shows the text, not a size.
  auto* window = host::TableWindow::open(paradoxFixture("fields/fmemo.db"));
  ASSERT_NE(window, nullptr);
  const auto* model = window->grid()->model();
  EXPECT_EQ(model->data(model->index(0, 1)).toString(), "123");
}

TEST_F(ValueViewerTest, TheViewerSavesTheValueWholeOrSaysWhyNot) {
  QTemporaryDir dir;
  const QByteArray bytes = png();
  ASSERT_TRUE(host::saveValue(bytes, dir.filePath("picture.png")));
  EXPECT_EQ(readFile(dir.filePath("picture.png")), bytes);
  const host::Status refused = host::saveValue(bytes, dir.filePath("no/such/folder/x.png"));
  EXPECT_FALSE(refused);
  EXPECT_TRUE(refused.message().contains("x.png"));

  QWidget* viewer = host::showValueViewer("v", {"F", FieldType::Ole, 0}, bytes, nullptr);
  ASSERT_NE(viewer, nullptr);
  EXPECT_NE(viewer->findChild<QWidget*>("saveValue"), nullptr);
  EXPECT_EQ(host::showValueViewer("v", {"F", FieldType::Ole, 0}, QVariant(), nullptr), nullptr);
}

// The viewer shows without a window manager's help: Ctrl+Enter opens it on
// any blob in View mode, Escape and its Close button close it.
TEST_F(ValueViewerTest, CtrlEnterOpensAnyBlobAndEscapeOrCloseShutsIt) {
  TempWorkDir work(TempWorkDir::Contents::Empty);
  const QString path = work.file("BLOBS.DB");
  ASSERT_TRUE(host::paradox::writeTable(
      path,
      {"BLOBS.DB",
       {{"Photo", FieldType::Graphic, 10}, {"Raw", FieldType::Binary, 10}, {"Note", FieldType::Memo, 10}},
       0},
      {{png(), QByteArray("\x01\x02", 2), QString("a memo")}}));
  auto* window = host::TableWindow::open(path);
  ASSERT_NE(window, nullptr);
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  const auto openViewer = [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "valueViewer" && w->isVisible()) return w;
    return static_cast<QWidget*>(nullptr);
  };
  for (int column = 0; column < 3; ++column) {
    SCOPED_TRACE(column);
    window->grid()->setCurrentIndex(window->grid()->model()->index(0, column));
    QTest::keyClick(window, Qt::Key_Return, Qt::ControlModifier);
    QWidget* viewer = openViewer();
    ASSERT_NE(viewer, nullptr);
    QPointer<QWidget> alive(viewer);
    if (column == 1) {
      auto* close = viewer->findChild<QPushButton*>("closeValue");
      ASSERT_NE(close, nullptr);
      close->click();
    } else {
      ASSERT_TRUE(QTest::qWaitForWindowActive(viewer));
      QTest::keyClick(viewer, Qt::Key_Escape);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull() || !alive->isVisible());
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  }
}

TEST_F(ValueViewerTest, ATableWhoseSortOrderNamesRomanEightIsReadInIt) {
  TempWorkDir work(TempWorkDir::Contents::Empty);
  const QString path = work.file("ROMAN.DB");
  host::paradox::WriteOptions options;
  options.codePage = host::paradox::kHpRoman8;
  ASSERT_TRUE(host::paradox::writeTable(path, {"ROMAN.DB", {{"Name", FieldType::Alpha, 20}}, 0},
                                        {{QString::fromUtf8("Crème brûlée")}}, options));
  // Name the sort order as such tables do.
  QByteArray bytes = readFile(path);
  const qsizetype at = bytes.indexOf("ascii");
  ASSERT_GT(at, 0);
  bytes.replace(at, 5, "roman");
  writeFile(path, bytes);
  auto table = host::ForeignTable::open(path);
  ASSERT_TRUE(table);
  EXPECT_EQ((*table)->row(0).value()[0].toString(), QString::fromUtf8("Crème brûlée"));

  auto* window = host::TableWindow::open(path);
  ASSERT_NE(window, nullptr);
  auto* menu = window->findChild<QMenu*>("encodingMenu");
  ASSERT_NE(menu, nullptr);
  QStringList names;
  for (QAction* action : menu->actions()) names << action->text();
  EXPECT_TRUE(names.contains("HP Roman-8"));
  EXPECT_TRUE(names.contains("CP932 (Japanese)"));
}

}  // namespace
