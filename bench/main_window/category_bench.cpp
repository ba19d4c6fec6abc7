// A click on a category box of the main window until the list is repainted,
// against the raw SQLite range query of the rows the list shows, and against
// a bare Qt window whose button click runs that query and paints the rows'
// names in a plain list of the same size, with 20, 20,000 and 200,000 rows in
// each category of the current project. Clicks
// go to two categories in turn, so each is a switch; each is a press and a
// release on the widget under the pointer, followed by the event loop's
// turn that paints the window, and counts only once the list has painted.
//
//   bench_category_switch [--pairs N (101)] [--rows N (each of the three)]
//
// Runs on Qt's offscreen platform unless a display is named.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/paired_runs.h"
#include "bench/engine/raw_objects.h"
#include "bench/main_window/paint_count.h"
#include "bench/main_window/plain_list.h"
#include "bench/startup/catalogue_fill.h"
#include "forms/main/main_form.h"
#include "forms/main/main_layout.h"
#include "host/forms/open_forms.h"

namespace {

constexpr double kGoal = 1.5;
constexpr int kRowsShown = 12;
constexpr int kKinds = 5;  // the catalogue fill's kinds, in turn

// Milliseconds since `timer` started.
double msSince(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

// A press and release at the middle of a category box, on whatever lies
// there, as the pointer gives them.
void clickBox(const mainform::MainForm& form, const std::string& box) {
  QWidget* widget = form.object(box).widget();
  const QPoint middle = widget->rect().center();
  QWidget* under = widget->childAt(middle);
  QWidget* target = under ? under : widget;
  QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(widget, middle));
}

// The main window on the working directory, shown and painted.
struct ShownWindow {
  ShownWindow() {
    built = form.build();
    if (!built) return;
    host::registerMainForm(&form);
    form.show();
    painted = std::make_unique<PaintCount>(form.object("OBJTBL").widget());
    // A display may expose a new window more than once: the list is idle
    // before the first click.
    (void)QTest::qWaitForWindowExposed(form.window());
    for (int seen = -1; seen != painted->count;) {
      seen = painted->count;
      QTest::qWait(20);
    }
  }
  ~ShownWindow() { host::registerMainForm(nullptr); }
  // A click on `box` of the category `kind`, timed to the list's one paint
  // (`toPaint`) or to the click's end; negative when it did not switch or
  // the list did not paint once.
  double click(const std::string& box, const QString& kind, bool toPaint) {
    QElapsedTimer timer;
    timer.start();
    const int before = painted->count;
    clickBox(form, box);
    double ms = msSince(timer);
    if (!painted->waitPast(before)) return -1;
    if (toPaint) ms = msSince(timer);
    return form.CurrentType() == kind && painted->count == before + 1 ? ms : -1;
  }
  mainform::MainForm form;
  host::Status built;
  std::unique_ptr<PaintCount> painted;
};

int measure(int perCategory, int pairs) {
  QTemporaryDir work;
  if (host::Status s = fillCatalogue(work.path(), 1, perCategory * kKinds); !s) {
    std::fprintf(stderr, "could not fill the catalogue: %s\n", qPrintable(s.message()));
    return 1;
  }
  const QString previous = QDir::currentPath();
  QDir::setCurrent(work.path());
  int failed = 0;
  {
    ShownWindow shown;
    if (!shown.built) {
      std::fprintf(stderr, "%s\n", qPrintable(shown.built.message()));
      QDir::setCurrent(previous);
      return 1;
    }
    RawRange raw(work.filePath(QStringLiteral("OBJTBL.DB")));
    const QString project = currentProjectName();
    const std::string boxes[] = {"butForm", "butTable"};
    const QString kinds[] = {QStringLiteral("Forms"), QStringLiteral("Tables")};
    int click = 0, query = 0;
    auto rawRead = [&] {
      QElapsedTimer timer;
      timer.start();
      const int rows = raw.read(project, kinds[query++ % 2], kRowsShown);
      const double ms = msSince(timer);
      return rows == kRowsShown ? ms : -1;
    };
    auto switchTo = [&](bool toPaint) {
      const int at = click++ % 2;
      return shown.click(boxes[at], kinds[at], toPaint);
    };
    const PairedRuns runs = runPairs(
        pairs, [&] { return switchTo(true); }, rawRead);
    QWidget* list = shown.form.object("OBJTBL").widget();
    PlainList plain(
        work.filePath(QStringLiteral("OBJTBL.DB")), project, shown.form.window()->size(),
        QRect(list->mapTo(shown.form.window(), QPoint(0, 0)), list->size()), kRowsShown);
    int plainClick = 0;
    const PairedRuns painted = runPairs(
        pairs, [&] { return switchTo(true); }, [&] { return plain.click(plainClick++ % 2); });
    // The same up to the repaint: the handler, the range set and the rows read.
    const PairedRuns data = runPairs(
        pairs, [&] { return switchTo(false); }, rawRead);
    // The first look at a category in a window just opened: nothing it
    // shows has been drawn before.
    const PairedRuns first = runPairs(
        std::max(1, pairs / 5),
        [&] {
          ShownWindow fresh;
          return fresh.built ? fresh.click(boxes[0], kinds[0], true) : -1;
        },
        [&] {
          query = 0;
          return rawRead();
        });
    if (int(runs.ours.size()) < pairs || int(painted.ours.size()) < pairs ||
        int(data.ours.size()) < pairs || first.ours.empty()) {
      std::fprintf(stderr,
                   "the raw query did not give %d rows, or a click did not switch a list "
                   "and paint it once\n",
                   kRowsShown);
      failed = 1;
    } else {
      std::printf("%d rows in each category of the current project (%d in all)\n", perCategory,
                  perCategory * kKinds);
      printPairs("category click to the list repainted", "main window list",
                 "raw range query of the rows shown", runs, kGoal);
      printPairs("category click to the list repainted, painted vs a bare Qt list",
                 "main window list", "bare Qt: click, raw query, paint", painted, kGoal);
      printPairs("the click up to the repaint (handler, range set, rows read)", "main window list",
                 "raw range query of the rows shown", data, kGoal);
      printPairs("first click in a window just opened, to the list repainted", "main window list",
                 "raw range query of the rows shown", first, kGoal);
    }
  }
  QDir::setCurrent(previous);
  return failed;
}

}  // namespace

int main(int argc, char** argv) {
  int pairs = 101;
  std::vector<int> sizes = {20, 20'000, 200'000};
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--pairs") == 0) pairs = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--rows") == 0) sizes = {std::max(12, std::atoi(argv[i + 1]))};
  }
  if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  for (const int perCategory : sizes) {
    if (int failed = measure(perCategory, pairs)) return failed;
  }
  return 0;
}
