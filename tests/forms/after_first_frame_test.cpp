// Work put off until a window's first frame: run once, after its paint.
#include "host/forms/after_first_frame.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <memory>

namespace {

class CountedLabel : public QLabel {
 public:
  using QLabel::QLabel;
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent* event) override {
    ++paints;
    QLabel::paintEvent(event);
  }
};

TEST(AfterFirstFrame, RunsOnceAfterTheWindowHasPainted) {
  QWidget window;
  auto* label = new CountedLabel(QStringLiteral("Tables"), &window);
  int runs = 0;
  bool paintedFirst = false;
  host::afterFirstFrame(&window, [&] {
    ++runs;
    paintedFirst = label->paints > 0;
  });
  window.show();
  EXPECT_EQ(runs, 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return runs > 0; }, 5000));
  EXPECT_TRUE(paintedFirst);
  window.update();
  label->update();
  QTest::qWait(50);
  EXPECT_EQ(runs, 1);
}

// The program's own start-up work, asked for once the window is shown,
// runs before what its form asked for while it was built.
TEST(AfterFirstFrame, WorkForOneWindowRunsOnceEachTheLastAskedFirst) {
  QWidget window;
  QStringList ran;
  host::afterFirstFrame(&window, [&] { ran << "form's checks"; });
  window.show();
  host::afterFirstFrame(&window, [&] { ran << "icon"; });
  host::afterFirstFrame(&window, [&] { ran << "table"; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return ran.size() == 3; }, 5000));
  window.update();
  QTest::qWait(50);
  EXPECT_EQ(ran, QStringList({"table", "icon", "form's checks"}));
}

TEST(AfterFirstFrame, NothingRunsForAWindowGoneBeforeItPainted) {
  int runs = 0;
  auto window = std::make_unique<QWidget>();
  host::afterFirstFrame(window.get(), [&] { ++runs; });
  window->show();
  window.reset();
  QTest::qWait(50);
  EXPECT_EQ(runs, 0);
}

}  // namespace
