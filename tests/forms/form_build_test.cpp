// The builder: widgets where the twips say, fonts, and the layouts it refuses.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <vector>

#include "host/forms/form.h"
#include "host/messages/recording_messages.h"

namespace {

using host::Event;
using host::Kind;
using host::ObjectSpec;

constexpr host::PageSpec kPage{
    .formName = "builder_probe",
    .formObject = "ProbeForm",
    .title = "Probe",
    .pageName = "thePage",
    .width = 3718,
    .height = 4094,
    .colour = {10, 20, 30},
};

constexpr const char* kDot[] = {"2 2 1 1", "x c #FF0000", "xx", "xx"};

constexpr ObjectSpec kLayout[] = {
    {.name = "outline",
     .kind = Kind::Box,
     .rect = {817, 892, 2685, 2985},
     .frame = host::Frame::Line},
    {.name = "butNew",
     .kind = Kind::Button,
     .rect = {150, 120, 1080, 420},
     .text = "New",
     .font = {"Arial", 10, true},
     .align = host::Align::Center},
    {.name = "textCurrent", .kind = Kind::Text, .rect = {1020, 585, 1350, 255}, .text = "Tables"},
    {.name = "butTable",
     .kind = Kind::Box,
     .rect = {142, 900, 510, 495},
     .frame = host::Frame::Sunken},
    {.name = "dTable",
     .kind = Kind::Picture,
     .parent = "butTable",
     .rect = {45, 15, 450, 450},
     .xpm = kDot},
    {.name = "uTable",
     .kind = Kind::Picture,
     .parent = "butTable",
     .rect = {30, 15, 435, 435},
     .visible = false,
     .xpm = kDot},
    {.name = "fName",
     .kind = Kind::LabeledField,
     .rect = {180, 540, 3000, 405},
     .text = "Project Name:",
     .label = {405, 630, 1245, 240},
     .entry = {1710, 630, 1200, 270},
     .maxLength = 5},
};

QRect at(const host::Form& form, std::string_view name) {
  QWidget* widget = form.object(name).widget();
  return widget ? widget->geometry() : QRect();
}

TEST(FormBuild, PlacesObjectsInPixelsAtNinetySixDpi) {
  host::Form form(kPage, kLayout);
  ASSERT_TRUE(form.build());
  ASSERT_NEAR(form.window()->logicalDpiX(), 96, 0.5) << "the offscreen screen's dpi";

  EXPECT_EQ(form.window()->size(), QSize(248, 273));
  const struct {
    std::string_view name;
    QRect pixels;  // relative to the parent
  } cases[] = {
      {"outline", {54, 59, 179, 199}},   {"butNew", {10, 8, 72, 28}},
      {"textCurrent", {68, 39, 90, 17}}, {"butTable", {9, 60, 34, 33}},
      {"dTable", {3, 1, 30, 30}},        {"uTable", {2, 1, 29, 29}},
      {"fName", {12, 36, 200, 27}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string(row.name));
    EXPECT_EQ(at(form, row.name), row.pixels);
  }
  // Label and entry are given as page positions.
  QWidget* field = form.object("fName").widget();
  EXPECT_EQ(field->findChild<QLabel*>()->geometry(), QRect(15, 6, 83, 16));
  EXPECT_EQ(field->findChild<QLineEdit*>()->geometry(), QRect(102, 6, 80, 18));
}

TEST(FormBuild, GivesEachKindItsLook) {
  host::Form form(kPage, kLayout);
  ASSERT_TRUE(form.build());
  EXPECT_EQ(form.object("thePage").widget()->palette().color(QPalette::Window), QColor(10, 20, 30));
  EXPECT_EQ(form.object("butTable").frameStyle(), 10);
  EXPECT_TRUE(form.object("dTable").isVisible());
  EXPECT_FALSE(form.object("uTable").isVisible());
  EXPECT_EQ(form.object("textCurrent").text(), "Tables");
  EXPECT_EQ(form.object("fName").text(), "Project Name:");
  EXPECT_EQ(form.title(), "Probe");

  auto* button = qobject_cast<QPushButton*>(form.object("butNew").widget());
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), "New");
  const QFontInfo font(button->font());
  EXPECT_EQ(font.family(), "Liberation Sans") << "Arial is served by its metric twin";
  EXPECT_TRUE(font.bold());
  EXPECT_EQ(font.pointSize(), 10);

  const QImage shown = form.object("dTable").widget()->grab().toImage();
  EXPECT_EQ(shown.pixelColor(1, 1), QColor(255, 0, 0)) << "pictures are drawn pixel for pixel";
}

TEST(FormBuild, ObjectsAnswerByNameWithoutRegardToCase) {
  host::Form form(kPage, kLayout);
  ASSERT_TRUE(form.build());
  EXPECT_EQ(form.object("BUTNEW").name(), "butNew");
  EXPECT_EQ(form.object("probeform").name(), "ProbeForm");
  EXPECT_EQ(form.object("thePage").name(), "thePage");
  const host::FormObject missing = form.object("nothing");
  EXPECT_FALSE(missing.isValid());
  EXPECT_EQ(missing.text(), "");
  EXPECT_EQ(missing.widget(), nullptr);
  EXPECT_EQ(form.unknownNames(), QStringList{"nothing"}) << "a misspelt name is kept";
  (void)form.object("NOTHING");
  (void)form.object("butnew");
  EXPECT_EQ(form.unknownNames(), QStringList{"nothing"}) << "once, whatever its case";
}

TEST(FormBuild, RefusesLayoutsThatDoNotHoldTogether) {
  const struct {
    const char* what;
    std::vector<ObjectSpec> layout;
    std::string_view handlerFor;
    const char* named;  // the message names it
  } cases[] = {
      {"unknown parent",
       {{.name = "pic", .kind = Kind::Picture, .parent = "noBox", .rect = {0, 0, 15, 15}}},
       {},
       "noBox"},
      {"parent after its child",
       {{.name = "pic", .kind = Kind::Picture, .parent = "box", .rect = {0, 0, 15, 15}},
        {.name = "box", .kind = Kind::Box, .rect = {0, 0, 150, 150}}},
       {},
       "box"},
      {"duplicate name",
       {{.name = "twice", .kind = Kind::Box, .rect = {0, 0, 150, 150}},
        {.name = "TWICE", .kind = Kind::Text, .rect = {0, 0, 150, 150}}},
       {},
       "TWICE"},
      {"name of the page",
       {{.name = "thePage", .kind = Kind::Box, .rect = {0, 0, 150, 150}}},
       {},
       "thePage"},
      {"handler for a missing object",
       {{.name = "box", .kind = Kind::Box, .rect = {0, 0, 150, 150}}},
       "butGhost",
       "butGhost"},
      {"column outside a table frame",
       {{.name = "box", .kind = Kind::Box, .rect = {0, 0, 150, 150}},
        {.name = "col", .kind = Kind::Column, .parent = "box", .rect = {0, 0, 15, 15}}},
       {},
       "col"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.what);
    host::Form form(kPage, row.layout);
    if (!row.handlerFor.empty())
      form.on(row.handlerFor, Event::PushButton, [](host::EventInfo&) {});
    const host::Status built = form.build();
    EXPECT_FALSE(built);
    EXPECT_TRUE(built.message().contains(row.named)) << built.message().toStdString();
  }
}

TEST(FormBuild, HandlersOnTheFormAndThePageAreAccepted) {
  host::Form form(kPage, kLayout);
  form.on("ProbeForm", Event::Open, [](host::EventInfo&) {});
  form.on("thePage", Event::Open, [](host::EventInfo&) {});
  EXPECT_TRUE(form.build());
}

// A field's most characters are not a cut: a longer value stays as typed
// and its commit is refused with a box, told once for the same text.
TEST(FormBuild, AFieldRefusesAValueLongerThanItHoldsAndCutsNothing) {
  host::RecordingMessages recorded;
  host::Form form(kPage, kLayout);
  int changes = 0;
  form.on("fName", host::Event::ChangeValue, [&](host::EventInfo&) { ++changes; });
  ASSERT_TRUE(form.build());
  auto* entry = form.object("fName").widget()->findChild<QLineEdit*>();
  entry->setText("sixsix");
  EXPECT_FALSE(form.endEdit());
  EXPECT_FALSE(form.endEdit());
  EXPECT_EQ(entry->text(), "sixsix");
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(recorded.texts("stop"),
            QStringList{"\"Project Name\" holds at most 5 characters, and the value typed has 6. "
                        "Nothing was changed."});
  entry->setText("five5");
  EXPECT_TRUE(form.endEdit());
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(form.object("fName").value().toString(), "five5");
}

}  // namespace
