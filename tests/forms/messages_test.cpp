// The recording message service: what tests see of the boxes and menus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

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

// A message given before its window shows waits for it, then follows the
// window as it moves; screen readers read the message as its name.
TEST(QtMessages, TheStatusLineWaitsForItsWindowFollowsItAndReadsAsItsMessage) {
  constexpr host::PageSpec page{
      .formName = "status_follow", .pageName = "thePage", .width = 3718, .height = 4094};
  host::Form form(page, {});
  ASSERT_TRUE(form.build());
  host::registerMainForm(&form);
  host::message("Prepared /somewhere");
  const auto strip = [] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* label = qobject_cast<QLabel*>(top);
      if (label && label->text() == "Prepared /somewhere") return label;
    }
    return static_cast<QLabel*>(nullptr);
  };
  ASSERT_NE(strip(), nullptr);
  EXPECT_FALSE(strip()->isVisible()) << "shown before the window it reports for";
  form.show();
  ASSERT_TRUE(strip()->isVisible());
  EXPECT_EQ(strip()->accessibleName(), "Prepared /somewhere");
  form.window()->move(form.window()->pos() + QPoint(37, 23));
  ASSERT_TRUE(QTest::qWaitFor([&] {
    return strip()->geometry().top() == form.window()->frameGeometry().bottom() + 1 &&
           strip()->geometry().left() == form.window()->frameGeometry().left();
  }));
  host::registerMainForm(nullptr);
}

// A box shown right after another answered over a window stands over that
// window too, even when another became active meanwhile.
TEST(QtMessages, TheBoxThatFollowsAnAnswerStandsOverTheSameWindow) {
  constexpr host::PageSpec page{
      .formName = "owner_probe", .pageName = "thePage", .width = 3718, .height = 4094};
  host::Form form(page, {});
  ASSERT_TRUE(form.build());
  form.show();
  host::registerMainForm(&form);
  QDialog verify;
  verify.setWindowTitle("Verify");
  verify.show();
  verify.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&verify));
  QWidget* infoOver = nullptr;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->parentWidget(), &verify);
    form.window()->activateWindow();
    box->button(QMessageBox::Yes)->click();
    QTimer::singleShot(0, [&] {
      auto* info = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(info, nullptr);
      infoOver = info->parentWidget();
      info->accept();
    });
  });
  EXPECT_EQ(host::msgQuestion("Repair", "Put it in place?"), "Yes");
  host::msgInfo("Repair", "It is repaired.");
  EXPECT_EQ(infoOver, &verify);
  host::registerMainForm(nullptr);
}

}  // namespace
