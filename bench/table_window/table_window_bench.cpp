// The table window over Paradox tables of 10,000 and 1,000,000 rows, lying
// alone in a folder and among 100,000 other files: opening the table and
// painting its first screen, and Ctrl+End to the last row painted, each
// against a raw pread reader of the same blocks whose rows a plain Qt grid
// paints; the reader alone (open and the last screen's rows) against the
// raw reader alone; Go to the middle row against Ctrl+End; and the open
// among many files against the open alone, in time and memory. The tables are written
// by our Paradox writer in a child process, so their making counts toward
// no figure.
//
//   bench_table_window [--pairs N (11)] [--files N (100000)] [--rows N (both sizes)]
//
// The tables have a key, and so a primary index beside them; the jump to
// the middle is measured on tables without key as well.
//
// Runs on Qt's offscreen platform unless a display is named.
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "bench/builder/peak_memory.h"
#include "bench/common/paired_runs.h"
#include "bench/table_window/raw_blocks.h"
#include "host/windows/table_window.h"
#include "paradox/paradox_table.h"
#include "paradox/paradox_writer.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

host::TableDef benchTable(const QString& name, int keyFields) {
  using host::FieldType;
  return {name,
          {{QStringLiteral("Id"), FieldType::Long, 0},
           {QStringLiteral("Name"), FieldType::Alpha, 30},
           {QStringLiteral("City"), FieldType::Alpha, 20},
           {QStringLiteral("Since"), FieldType::Date, 0},
           {QStringLiteral("Balance"), FieldType::Money, 0},
           {QStringLiteral("Active"), FieldType::Logical, 0}},
          keyFields};
}

int writeTable(const QString& path, int rows, int keyFields) {
  auto writer =
      host::paradox::TableWriter::create(path, benchTable(QFileInfo(path).fileName(), keyFields));
  if (!writer) {
    std::fprintf(stderr, "%s\n", qPrintable(writer.status().message()));
    return 1;
  }
  const QStringList cities = {"Bristol", "Leeds", "York", "Bath", "Exeter", "Derby", "Wells"};
  for (int i = 0; i < rows; ++i) {
    const QVariantList row = {i + 1,
                              QStringLiteral("Customer number %1").arg(i + 1),
                              cities[i % cities.size()],
                              QDate(1990, 1, 1).addDays(i % 12000),
                              (i % 100000) / 100.0,
                              i % 3 != 0};
    if (host::Status appended = (*writer)->append(row); !appended) {
      std::fprintf(stderr, "row %d: %s\n", i, qPrintable(appended.message()));
      return 1;
    }
  }
  if (host::Status done = (*writer)->finish(); !done) {
    std::fprintf(stderr, "%s\n", qPrintable(done.message()));
    return 1;
  }
  return 0;
}

// Makes the table in a child process, so the parent's memory is its own.
bool makeTableApart(const QString& path, int rows, int keyFields = 1) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) std::_Exit(writeTable(path, rows, keyFields));
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

bool makeCrowd(const QString& dir, int files) {
  for (int i = 0; i < files; ++i) {
    QFile file(QDir(dir).filePath(QStringLiteral("F%1.TXT").arg(i, 6, 10, QChar('0'))));
    if (!file.open(QIODevice::WriteOnly)) return false;
  }
  return true;
}

double msSince(const QElapsedTimer& timer) { return timer.nsecsElapsed() / 1e6; }

// Rows that one screen of the grid shows.
int rowsOnScreen(host::TableWindow& window) {
  QTableView* grid = window.grid();
  const int height = grid->viewport()->height();
  return height / std::max(1, grid->verticalHeader()->defaultSectionSize()) + 1;
}

host::TableWindow* openAndPaint(const QString& path) {
  host::TableWindow* window = host::TableWindow::open(path);
  if (!window) return nullptr;
  window->resize(kWidth, kHeight);
  window->grab();
  return window;
}

struct Table {
  QString path;
  int rows = 0;
};

// Opening the table and painting its first screen, in ms; -1 on failure.
double openFirstScreen(const Table& table, long* grownKiB = nullptr) {
  resetPeakResident();
  const long before = residentKiB();
  QElapsedTimer timer;
  timer.start();
  host::TableWindow* window = openAndPaint(table.path);
  const double ms = msSince(timer);
  if (grownKiB) *grownKiB = peakResidentKiB() - before;
  delete window;
  return window ? ms : -1;
}

// The window stands for `settleMs` after its first paint, as while the user
// looks at it or types a row number into Go to.
void settle(int settleMs) {
  if (settleMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
}

double jumpToEnd(const Table& table, int settleMs = 0) {
  host::TableWindow* window = openAndPaint(table.path);
  if (!window) return -1;
  settle(settleMs);
  QElapsedTimer timer;
  timer.start();
  // The key itself, as the user presses it: the grid holds a window of the
  // table's rows, so its own last row is not the table's.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
  QApplication::sendEvent(window->grid(), &press);
  window->grab();
  const double ms = msSince(timer);
  const bool reached =
      window->recordText() == QStringLiteral("Record %1 of %2").arg(table.rows).arg(table.rows);
  delete window;
  return reached ? ms : -1;
}

// Go to the middle row, as the Go to dialog and a drag of the scroll bar
// into the middle jump: down the primary index, else along the chain from the nearer end.
double jumpToMiddle(const Table& table, int settleMs = 0) {
  host::TableWindow* window = openAndPaint(table.path);
  if (!window) return -1;
  settle(settleMs);
  QElapsedTimer timer;
  timer.start();
  window->goToRecord(table.rows / 2);
  window->grab();
  const double ms = msSince(timer);
  const bool reached = window->recordText() ==
                       QStringLiteral("Record %1 of %2").arg(table.rows / 2 + 1).arg(table.rows);
  delete window;
  return reached ? ms : -1;
}

// The plain thing a program of its own would show the rows in: a bare Qt
// grid over a model of the rows' texts, the size of the window.
class PlainGrid {
 public:
  PlainGrid() {
    m_view.setModel(&m_model);
    m_view.resize(kWidth, kHeight);
  }
  // Shows `rows` and paints; false when there were none.
  bool show(const std::vector<QStringList>& rows) {
    if (rows.empty()) return false;
    m_model.clear();
    for (const QStringList& row : rows) {
      QList<QStandardItem*> items;
      for (const QString& text : row) items << new QStandardItem(text);
      m_model.appendRow(items);
    }
    m_view.grab();
    return true;
  }

 private:
  QStandardItemModel m_model;
  QTableView m_view;
};

// The raw reader's first screen shown in a new plain grid, in ms.
double plainFirstScreen(const Table& table, int screen) {
  QElapsedTimer timer;
  timer.start();
  PlainGrid grid;
  if (!grid.show(rawScreenTexts(table.path, screen, false))) return -1;
  return msSince(timer);
}

// From a plain grid showing the first screen to one showing the last.
double plainJumpToEnd(const Table& table, int screen) {
  PlainGrid grid;
  if (!grid.show(rawScreenTexts(table.path, screen, false))) return -1;
  QElapsedTimer timer;
  timer.start();
  if (!grid.show(rawScreenTexts(table.path, screen, true))) return -1;
  return msSince(timer);
}

// The reader's part alone: opening the table and reading `count` rows from
// `first`; answers the rows read.
long readerRows(const QString& path, qint64 first, int count) {
  auto table = host::paradox::ParadoxTable::open(path);
  if (!table) return -1;
  long read = 0;
  for (qint64 row = std::max<qint64>(0, first); row < first + count; ++row)
    read += (*table)->row(row) ? 1 : 0;
  return read;
}

// Drops the offscreen platform's note on every window shown.
void quietPlatform(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.contains(QLatin1String("propagateSizeHints"))) return;
  qt_message_output(type, context, message);
}

double timed(const std::function<long()>& read) {
  QElapsedTimer timer;
  timer.start();
  const long copied = read();
  const double ms = msSince(timer);
  return copied > 0 ? ms : -1;
}

}  // namespace

int main(int argc, char** argv) {
  int pairs = 11;
  int files = 100'000;
  std::vector<int> sizes = {10'000, 1'000'000};
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--pairs")) pairs = std::max(1, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--files")) files = std::max(1, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--rows")) sizes = {std::max(100, std::atoi(argv[i + 1]))};
  }
  if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }

  QTemporaryDir alone, crowd;
  QElapsedTimer making;
  making.start();
  if (!makeCrowd(crowd.path(), files)) {
    std::fprintf(stderr, "could not make %d files\n", files);
    return 1;
  }
  std::vector<std::pair<Table, Table>> tables;  // alone, among the crowd
  for (const int rows : sizes) {
    const QString name = QStringLiteral("T%1.DB").arg(rows);
    const Table lone{QDir(alone.path()).filePath(name), rows};
    const Table crowded{QDir(crowd.path()).filePath(name), rows};
    // The primary index lies beside the table in both folders.
    const auto indexOf = [](const QString& table) {
      return table.left(table.size() - 2) + QStringLiteral("PX");
    };
    if (!makeTableApart(lone.path, rows) || !QFile::link(lone.path, crowded.path) ||
        !QFile::link(indexOf(lone.path), indexOf(crowded.path))) {
      std::fprintf(stderr, "The table of %d rows could not be written\n", rows);
      return 1;
    }
    std::printf("table of %d rows, %.1f MB\n", rows, QFileInfo(lone.path).size() / 1048576.0);
    tables.push_back({lone, crowded});
  }
  std::printf("%d other files in the crowded folder; all ready in %.1f s\n", files,
              making.elapsed() / 1000.0);

  qInstallMessageHandler(quietPlatform);
  QApplication app(argc, argv);
  host::TableWindow* probe = openAndPaint(tables.front().first.path);
  if (!probe) {
    std::fprintf(stderr, "The table window did not open the table\n");
    return 1;
  }
  const int screen = rowsOnScreen(*probe);
  delete probe;
  std::printf("rows on one screen: %d\n", screen);

  for (const auto& [lone, crowded] : tables) {
    for (const Table* table : {&lone, &crowded}) {
      std::printf("%d rows, %s\n", table->rows,
                  table == &lone ? "alone in its folder"
                                 : qPrintable(QStringLiteral("among %1 files").arg(files)));
      const PairedRuns first = runPairs(
          pairs, [&] { return openFirstScreen(*table); },
          [&] { return plainFirstScreen(*table, screen); });
      printPairs("open and paint the first screen", "table window",
                 "pread, decode, a plain Qt grid", first, 3.0);
      const PairedRuns last = runPairs(
          pairs, [&] { return jumpToEnd(*table); }, [&] { return plainJumpToEnd(*table, screen); });
      printPairs("Ctrl+End to the last row painted", "table window",
                 "pread, decode, a plain Qt grid", last, 2.0);
      // A jump into the middle goes down the primary index; a jump to the
      // end reaches the last block from the header.
      const PairedRuns middle = runPairs(
          pairs, [&] { return jumpToMiddle(*table); }, [&] { return jumpToEnd(*table); });
      printPairs("Go to the middle row painted", "Go to the middle", "Ctrl+End", middle, 2.0);
      const PairedRuns reader = runPairs(
          pairs,
          [&] {
            return timed([&] { return readerRows(table->path, table->rows - screen, screen); });
          },
          [&] { return timed([&] { return rawLastScreen(table->path, screen); }); });
      printPairs("the reader alone: open and read the last screen's rows", "Paradox reader",
                 "pread of the last screen's blocks", reader, 2.0);
      if (int(first.ours.size()) < pairs || int(last.ours.size()) < pairs ||
          int(middle.ours.size()) < pairs || int(reader.ours.size()) < pairs) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
      }
    }
    std::vector<long> grownAlone, grownCrowded;
    const PairedRuns opens = runPairs(
        pairs,
        [&] {
          long grown = 0;
          const double ms = openFirstScreen(crowded, &grown);
          grownCrowded.push_back(grown);
          return ms;
        },
        [&] {
          long grown = 0;
          const double ms = openFirstScreen(lone, &grown);
          grownAlone.push_back(grown);
          return ms;
        });
    std::printf("%d rows, among %d files against alone\n", lone.rows, files);
    printPairs("open and paint the first screen", "among the files", "alone", opens, 1.2);
    std::sort(grownAlone.begin(), grownAlone.end());
    std::sort(grownCrowded.begin(), grownCrowded.end());
    std::printf(
        "    peak resident memory above the start of the open (median): among the files %+ld KiB, "
        "alone %+ld KiB (goal: flat)\n",
        grownCrowded[grownCrowded.size() / 2], grownAlone[grownAlone.size() / 2]);
  }
  // A table without key has no index to go down: its far jumps walk until
  // the window has mapped the chain.
  constexpr int kSettleMs = 200;
  for (const int rows : sizes) {
    const Table loose{QDir(alone.path()).filePath(QStringLiteral("U%1.DB").arg(rows)), rows};
    if (!makeTableApart(loose.path, rows, 0)) {
      std::fprintf(stderr, "The table of %d rows without key could not be written\n", rows);
      return 1;
    }
    std::printf("%d rows without key, alone in its folder\n", rows);
    const PairedRuns middle = runPairs(
        pairs, [&] { return jumpToMiddle(loose); }, [&] { return jumpToEnd(loose); });
    printPairs("Go to the middle row painted, at once", "Go to the middle", "Ctrl+End", middle,
               2.0);
    const PairedRuns mapped = runPairs(
        pairs, [&] { return jumpToMiddle(loose, kSettleMs); },
        [&] { return jumpToEnd(loose, kSettleMs); });
    printPairs(QStringLiteral("Go to the middle row painted, %1 ms after the first paint")
                   .arg(kSettleMs)
                   .toStdString(),
               "Go to the middle", "Ctrl+End", mapped, 2.0);
    if (int(middle.ours.size()) < pairs || int(mapped.ours.size()) < pairs) {
      std::fprintf(stderr, "a run failed\n");
      return 1;
    }
  }
  return 0;
}
