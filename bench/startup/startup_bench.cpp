// Start-up of the program (brimlow DIR, as a user starts it) to its main
// window's first painted frame, against a bare Qt window of the same size in
// a program that links nothing of ours, each a fresh process started in
// turn, timed from its start to the line it writes once its first frame is
// painted (the program through a library preloaded into it). At each size a
// catalogue of 1,000 rows in each project, and at the largest one with every
// row in the current project too; a start should cost the same at every
// size.
//
//   bench_startup [--rows 0,100000,250000,1000000] [--pairs N (11)] [--program BRIMLOW]
//
// --program measures another build's brimlow (one built before a change).
//
// Run it on a display (or under xvfb-run, or with QT_QPA_PLATFORM=offscreen).
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/common/paired_runs.h"
#include "bench/startup/catalogue_fill.h"

extern char** environ;

namespace {

constexpr double kGoal = 1.2;

struct Child {
  std::string program;
  QString directory;
  std::string argument;  // none when empty
  std::string preload;   // a library for LD_PRELOAD, none when empty
  long peakKb = 0;
};

// The bench's own environment, with LD_PRELOAD=`preload` when one is given.
std::vector<char*> environmentWith(const std::string& preload, std::string& storage) {
  std::vector<char*> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "LD_PRELOAD=", 11) != 0) env.push_back(*e);
  if (!preload.empty()) {
    storage = "LD_PRELOAD=" + preload;
    env.push_back(storage.data());
  }
  env.push_back(nullptr);
  return env;
}

// Starts `child` in its directory and answers the milliseconds to its line,
// or -1 when it gave none.
double runChild(Child& child) {
  int out[2];
  if (pipe(out) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const QByteArray previous = QDir::currentPath().toLocal8Bit();
  if (chdir(QFile::encodeName(child.directory).constData()) != 0) return -1;
  char* args[] = {child.program.data(), child.argument.empty() ? nullptr : child.argument.data(),
                  nullptr};
  std::string preload;
  std::vector<char*> env = environmentWith(child.preload, preload);
  QElapsedTimer timer;
  timer.start();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, child.program.c_str(), &actions, nullptr, args, env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (chdir(previous.constData()) != 0) return -1;
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return -1;
  }
  char line[32] = {};
  const ssize_t got = read(out[0], line, sizeof line - 1);
  const double ms = double(timer.nsecsElapsed()) / 1e6;
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  long peak = 0;
  if (std::sscanf(line, "painted %ld", &peak) == 1) child.peakKb = std::max(child.peakKb, peak);
  const bool painted = got > 0 && std::strncmp(line, "painted", 7) == 0 && WIFEXITED(status) &&
                       WEXITSTATUS(status) == 0;
  return painted ? ms : -1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> rowCounts{0, 100'000, 250'000, 1'000'000};
  int pairs = 11;
  std::string program = VARDECK_BRIMLOW;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--rows") == 0) {
      rowCounts.clear();
      for (const QString& n : QString::fromLatin1(argv[i + 1]).split(',', Qt::SkipEmptyParts))
        rowCounts.push_back(std::max(0, n.toInt()));
    }
    if (std::strcmp(argv[i], "--pairs") == 0) pairs = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--program") == 0) program = argv[i + 1];
  }
  QCoreApplication app(argc, argv);
  const QString binDir = QCoreApplication::applicationDirPath();
  const QTemporaryDir bareDirectory;
  const std::string bareProgram = (binDir + QStringLiteral("/startup-bare-window")).toStdString();
  Child bare{bareProgram, bareDirectory.path(), {}, {}};
  Child withText{bareProgram, bareDirectory.path(), "text", {}};

  struct Size {
    int projects;
    int perProject;
    const char* what;
  };
  std::vector<Size> sizes;
  // No rows: one project with none.
  for (int rows : rowCounts)
    sizes.push_back({std::max(1, rows / 1000), std::min(rows, 1000), "1,000 rows in each project"});
  const int largest = rowCounts.empty() ? 0 : *std::max_element(rowCounts.begin(), rowCounts.end());
  if (largest > 1000) sizes.push_back({1, largest, "every row in the current project"});
  std::printf("start-up to the first frame (%s)\n",
              qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("default platform"))
                  .toUtf8()
                  .constData());
  for (const Size& size : sizes) {
    const QTemporaryDir work;
    QElapsedTimer fill;
    fill.start();
    if (host::Status s = fillCatalogue(work.path(), size.projects, size.perProject); !s) {
      std::fprintf(stderr, "could not fill the catalogue: %s\n", qPrintable(s.message()));
      return 1;
    }
    std::printf("OBJTBL.DB of %d rows, %s (%.1f MB, filled in %.1f s)\n",
                size.projects * size.perProject, size.what,
                double(QFileInfo(work.filePath(QStringLiteral("OBJTBL.DB"))).size()) / 1e6,
                double(fill.elapsed()) / 1000);
    Child main{program, work.path(), work.path().toStdString(), VARDECK_FIRST_FRAME_PRELOAD};
    const PairedRuns runs = runPairs(
        pairs, [&] { return runChild(main); }, [&] { return runChild(bare); });
    const PairedRuns textRuns = runPairs(
        pairs, [&] { return runChild(main); }, [&] { return runChild(withText); });
    if (int(runs.ours.size()) < pairs || int(textRuns.ours.size()) < pairs) {
      std::fprintf(stderr, "a window did not report its first frame\n");
      return 1;
    }
    printPairs("to the first frame", "the program", "bare Qt window", runs, kGoal);
    printPairs("to the first frame", "the program", "bare Qt window with the same text", textRuns,
               kGoal);
    std::printf("    peak memory: the program %.1f MB, bare Qt window %.1f MB, with text %.1f MB\n",
                double(main.peakKb) / 1024, double(bare.peakKb) / 1024,
                double(withText.peakKb) / 1024);
  }
  return 0;
}
