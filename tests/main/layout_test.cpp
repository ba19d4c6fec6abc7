// The main window as built at 96 dpi: pixel rectangles from twips, captions
// and pictures that fit, the boxes' first looks and the list's rows.
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QWidget>
#include <cmath>
#include <map>

#include "forms/main/main_layout.h"
#include "host/forms/table_frame_widget.h"
#include "tests/main/main_window_fixture.h"

namespace {

using host::Kind;

// Edges are rounded to the nearest pixel, so objects that touch in twips
// touch on the screen.
// Where an object stands in its container: the box it is in, else the page
// (the category boxes stand on the page, inside their group's widget).
QRect placed(QWidget* widget, QWidget* page, bool onPage) {
  return onPage ? QRect(widget->mapTo(page, QPoint(0, 0)), widget->size()) : widget->geometry();
}

QRect toPixels(const host::Twips& t, int dpi) {
  auto px = [dpi](int twips) { return int(std::lround(twips * dpi / 1440.0)); };
  return QRect(QPoint(px(t.x), px(t.y)), QPoint(px(t.x + t.w) - 1, px(t.y + t.h) - 1));
}

class MainLayoutTest : public MainWindowTest {};

TEST_F(MainLayoutTest, ClientAreaIsThePage) {
  openWindow();
  EXPECT_EQ(window().window()->windowTitle(), "Vardeck");
  EXPECT_EQ(window().window()->logicalDpiX(), 96);
  EXPECT_EQ(window().window()->size(), QSize(248, 273));
  const QImage page = window().window()->grab().toImage();
  EXPECT_EQ(page.pixelColor(4, 50), QColor(192, 192, 192));
}

// Every named object of the page stands where the design's twips put it:
// the rectangles are the design's, not read back from the layout.
TEST_F(MainLayoutTest, ObjectsStandAtTheirPixelRectangles) {
  openWindow();
  const struct {
    const char* name;
    host::Twips designed;
  } objects[] = {
      {"OBJTBL", {840, 877, 2672, 3029}},      {"butNew", {150, 120, 1080, 420}},
      {"butOpen", {1305, 120, 1080, 420}},     {"butDesign", {2460, 120, 1080, 420}},
      {"textCurrent", {1020, 585, 1350, 255}}, {"butTable", {142, 900, 510, 495}},
      {"butQuery", {142, 1395, 510, 495}},     {"butReport", {142, 2385, 510, 495}},
      {"butForm", {142, 1890, 510, 495}},      {"butModule", {142, 3375, 510, 495}},
      {"butMacro", {142, 2880, 510, 495}},
  };
  for (const auto& object : objects) {
    SCOPED_TRACE(object.name);
    QWidget* widget = window().object(object.name).widget();
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(placed(widget, window().object("thePage").widget(), true),
              toPixels(object.designed, widget->logicalDpiX()));
  }
}

// A few rectangles worked out by hand from the window's design, as a check
// of the conversion itself.
TEST_F(MainLayoutTest, ConversionMatchesHandWorkedRectangles) {
  openWindow();
  const struct {
    const char* name;
    QRect pixels;
  } cases[] = {
      {"butNew", {10, 8, 72, 28}},       {"butDesign", {164, 8, 72, 28}},
      {"textCurrent", {68, 39, 90, 17}}, {"butTable", {9, 60, 34, 33}},
      {"butModule", {9, 225, 34, 33}},   {"dTable", {3, 1, 30, 30}},
      {"uQuery", {2, 1, 29, 29}},        {"dQuery", {3, 2, 30, 30}},
      {"OBJTBL", {56, 58, 178, 202}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget* widget = window().object(c.name).widget();
    ASSERT_NE(widget, nullptr);
    const bool onPage = std::string_view(c.name).substr(0, 1) != "u" &&
                        std::string_view(c.name).substr(0, 1) != "d";
    EXPECT_EQ(placed(widget, window().object("thePage").widget(), onPage), c.pixels);
  }
}

TEST_F(MainLayoutTest, CaptionsFitInsideTheirButtons) {
  openWindow();
  for (const char* name : {"butNew", "butOpen", "butDesign"}) {
    SCOPED_TRACE(name);
    QWidget* button = window().object(name).widget();
    ASSERT_NE(button, nullptr);
    const QFontInfo info(button->font());
    EXPECT_TRUE(info.family() == "Arial" || info.family() == "Liberation Sans")
        << info.family().toStdString();
    EXPECT_TRUE(button->font().bold());
    EXPECT_EQ(button->font().pointSize(), 10);
    const QFontMetrics metrics(button->font());
    const QRect caption = metrics.boundingRect(window().object(name).text());
    EXPECT_LT(caption.width(), button->width());
    EXPECT_LT(metrics.height(), button->height());
  }
  QWidget* text = window().object("textCurrent").widget();
  EXPECT_LE(QFontMetrics(text->font()).horizontalAdvance("Reports"), text->width());
}

TEST_F(MainLayoutTest, PicturesLieInsideTheirBoxesPixelForPixel) {
  openWindow();
  for (const mainform::Category& category : mainform::categories()) {
    QWidget* box = window().object(category.box).widget();
    for (auto [name, side] : {std::pair{category.up, 29}, std::pair{category.down, 30}}) {
      SCOPED_TRACE(std::string(name));
      QWidget* picture = window().object(name).widget();
      ASSERT_NE(picture, nullptr);
      EXPECT_EQ(picture->parentWidget(), box);
      EXPECT_TRUE(QRect(QPoint(), box->size()).contains(picture->geometry()));
      EXPECT_EQ(picture->size(), QSize(side, side));
    }
  }
}

// The down picture is the up picture with its black in dark red, one more
// column of ground at the right and one more row at the bottom.
TEST_F(MainLayoutTest, DownPicturesAreTheUpPicturesPressed) {
  const QColor ground(128, 128, 128);
  std::map<std::string_view, const char* const*> xpm;
  for (const host::ObjectSpec& layoutRow : mainform::mainLayout()) {
    if (layoutRow.kind == Kind::Picture) xpm[layoutRow.name] = layoutRow.xpm;
  }
  for (const mainform::Category& category : mainform::categories()) {
    SCOPED_TRACE(std::string(category.box));
    const QImage up = QPixmap(xpm.at(category.up)).toImage();
    const QImage down = QPixmap(xpm.at(category.down)).toImage();
    ASSERT_EQ(up.size(), QSize(29, 29));
    ASSERT_EQ(down.size(), QSize(30, 30));
    EXPECT_FALSE(up.hasAlphaChannel());
    int black = 0;
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 30; ++x) {
        const QColor pressed = down.pixelColor(x, y);
        if (x == 29 || y == 29) {
          EXPECT_EQ(pressed, ground) << x << "," << y;
          continue;
        }
        const QColor raised = up.pixelColor(x, y);
        if (raised == Qt::black) ++black;
        EXPECT_EQ(pressed, raised == Qt::black ? QColor(128, 0, 0) : raised) << x << "," << y;
      }
    }
    EXPECT_GT(black, 40) << "the word and the outlines are black";
    EXPECT_EQ(up.pixelColor(0, 0), ground);
  }
}

TEST_F(MainLayoutTest, OpensWithTablesPressed) {
  openWindow();
  EXPECT_EQ(pressedBoxes(), "butTable");
  for (const mainform::Category& category : mainform::categories()) {
    SCOPED_TRACE(std::string(category.box));
    const bool selected = category.box == "butTable";
    EXPECT_EQ(window().object(category.box).frameStyle(), selected ? 10 : 11);
    EXPECT_EQ(window().object(category.up).isVisible(), !selected);
    EXPECT_EQ(window().object(category.down).isVisible(), selected);
  }
  EXPECT_EQ(window().object("textCurrent").text(), "Tables");
}

TEST_F(MainLayoutTest, ListShowsTwelveRowsWithoutHeader) {
  std::vector<CatalogueRow> rows;
  for (int i = 0; i < 20; ++i) {
    rows.push_back({"Ledger", "Tables", QString("T%1.DB").arg(i, 2, 10, QChar('0'))});
  }
  addCatalogueRows(rows);
  setCurrentProject("Ledger", "/work/ledger/");
  openWindow();
  host::FormObject list = window().object("OBJTBL");
  EXPECT_EQ(list.rowCount(), 20);
  EXPECT_EQ(list.currentRow(), 0);
  EXPECT_EQ(list.fieldValue("ObjName").toString(), "T00.DB");
  auto* frame = qobject_cast<host::TableFrameWidget*>(list.widget());
  ASSERT_NE(frame, nullptr);
  const QRect inside(QPoint(), frame->size());
  // The first record row begins 75 twips (5 pixels) below the top: no header.
  EXPECT_EQ(frame->fieldRect(1, 0).top(), 5);
  for (int slot = 0; slot < 12; ++slot) {
    SCOPED_TRACE(slot);
    EXPECT_TRUE(inside.contains(frame->fieldRect(0, slot))) << "picture cell";
  }
  EXPECT_FALSE(inside.contains(frame->fieldRect(0, 12)));
  // The name column's field ends inside the frame, its column is cut at the edge.
  EXPECT_LE(frame->fieldRect(1, 0).right(), inside.right());
  const QImage image = frame->grab().toImage();
  for (int x = 0; x < image.width(); x += 7) {
    EXPECT_EQ(image.pixelColor(x, 2), QColor(Qt::white)) << "at x " << x;
  }
}

}  // namespace
