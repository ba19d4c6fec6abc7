// The recording message service: what tests see of the boxes and menus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include "host/forms/form.h"
#include "host/forms/open_forms.h"
#include "host/messages/recording_messages.h"

namespace {

using host::MenuItem;

TEST(RecordingMessages, RecordsEachKindAndAnswersFromItsQueues) {
  host::RecordingMessages recorded;
  recorded.answers = {"Yes"};
  recorded.menuChoices = {"Build Project"};
  recorded.passwords = {"secret"};

  host::msgStop("Error", "stopped");
  host::msgInfo("Sorry", "informed");
  EXPECT_EQ(host::msgQuestion("Question", "first?"), "Yes");
  EXPECT_EQ(host::msgQuestion("Question", "second?"), "No") << "an empty queue answers No";
  host::message("status line");
  const QList<MenuItem> menu{{MenuItem::Kind::Fixed, "Projects"},
                             {MenuItem::Kind::Separator, {}},
                             {MenuItem::Kind::Command, "Build Project"}};
  EXPECT_EQ(host::messages().popupMenu(menu, {}), "Build Project");
  EXPECT_EQ(host::messages().popupMenu(menu, {}), "");
  EXPECT_EQ(host::messages().password("Password", "Table?"), "secret");
  EXPECT_EQ(host::messages().password("Password", "Table?"), "");

  const QStringList kinds{"stop", "information", "question", "question", "status",
                          "menu", "menu",        "password", "password"};
  ASSERT_EQ(recorded.shown.size(), kinds.size());
  for (int i = 0; i < kinds.size(); ++i) EXPECT_EQ(recorded.shown[i].kind, kinds[i]);
  EXPECT_EQ(recorded.shown[0].title, "Error");
  EXPECT_EQ(recorded.texts("menu").first(), "Projects\n-\nBuild Project");
  EXPECT_EQ(recorded.texts("status"), QStringList{"status line"});
}

TEST(RecordingMessages, PutsBackTheServiceItReplaced) {
  host::RecordingMessages outer;
  {
    host::RecordingMessages inner;
    host::msgStop("Error", "to the inner one");
    EXPECT_EQ(inner.texts("stop"), QStringList{"to the inner one"});
  }
  host::msgStop("Error", "to the outer one");
  EXPECT_EQ(outer.texts("stop"), QStringList{"to the outer one"});
  EXPECT_EQ(&host::messages(), &outer);
}

TEST(QtMessages, TheStatusLineStandsJustBelowTheMainWindowForAFewSeconds) {
  constexpr host::PageSpec page{
      .formName = "status_probe", .pageName = "thePage", .width = 3718, .height = 4094};
  host::Form form(page, {});
  ASSERT_TRUE(form.build());
  form.show();
  host::registerMainForm(&form);
  const QSize client = form.window()->size();

  host::message("Project changed");
  QLabel* strip = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    auto* label = qobject_cast<QLabel*>(top);
    if (label && label->text() == "Project changed") strip = label;
  }
  ASSERT_NE(strip, nullptr);
  EXPECT_TRUE(strip->isVisible());
  // It covers none of the page's objects.
  const QRect frame = form.window()->frameGeometry();
  EXPECT_FALSE(strip->frameGeometry().intersects(frame));
  EXPECT_EQ(strip->geometry().top(), frame.bottom() + 1);
  EXPECT_EQ(form.window()->size(), client) << "the client area stays the page";
  EXPECT_TRUE(QTest::qWaitFor([strip] { return !strip->isVisible(); }, 6000));
  host::registerMainForm(nullptr);
}

}  // namespace
