// A click on a category box of the main window until the list is repainted,
// against the raw SQLite range query of the rows the list shows, with 20,
// 20,000 and 200,000 rows in each category of the current project. Clicks
// go to two categories in turn, so each is a switch.
//
//   bench_category_switch [--pairs N (101)] [--rows N (each of the three)]
//
// Runs on Qt's offscreen platform unless a display is named.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/common/paired_runs.h"
#include "bench/engine/raw_objects.h"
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
    mainform::MainForm form;
    if (host::Status built = form.build(); !built) {
      std::fprintf(stderr, "%s\n", qPrintable(built.message()));
      QDir::setCurrent(previous);
      return 1;
    }
    host::registerMainForm(&form);
    form.show();
    QApplication::processEvents();
    QWidget* list = form.object("OBJTBL").widget();
    RawRange raw(work.filePath(QStringLiteral("OBJTBL.DB")));
    const QString project = currentProjectName();

    const std::string boxes[] = {"butForm", "butTable"};
    const QString kinds[] = {QStringLiteral("Forms"), QStringLiteral("Tables")};
    int click = 0, query = 0;
    const PairedRuns runs = runPairs(
        pairs,
        [&] {
          QElapsedTimer timer;
          timer.start();
          form.object(boxes[click++ % 2]).run(host::Event::MouseClick);
          list->repaint();
          return msSince(timer);
        },
        [&] {
          QElapsedTimer timer;
          timer.start();
          const int rows = raw.read(project, kinds[query++ % 2], kRowsShown);
          const double ms = msSince(timer);
          return rows == kRowsShown ? ms : -1;
        });
    // The same without the painting: the range set and the rows read.
    const PairedRuns data = runPairs(
        pairs,
        [&] {
          QElapsedTimer timer;
          timer.start();
          form.object(boxes[click++ % 2]).run(host::Event::MouseClick);
          const double ms = msSince(timer);
          list->repaint();
          return ms;
        },
        [&] {
          QElapsedTimer timer;
          timer.start();
          const int rows = raw.read(project, kinds[query++ % 2], kRowsShown);
          const double ms = msSince(timer);
          return rows == kRowsShown ? ms : -1;
        });
    if (int(runs.ours.size()) < pairs || int(data.ours.size()) < pairs) {
      std::fprintf(stderr, "the raw query did not give %d rows\n", kRowsShown);
      failed = 1;
    } else {
      std::printf("%d rows in each category of the current project (%d in all)\n", perCategory,
                  perCategory * kKinds);
      printPairs("category click to the list repainted", "main window list",
                 "raw range query of the rows shown", runs, kGoal);
      printPairs("the click without the painting (range set, rows read)", "main window list",
                 "raw range query of the rows shown", data, kGoal);
    }
    host::registerMainForm(nullptr);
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
