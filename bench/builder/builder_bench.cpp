// The builder over a directory of many files against its baseline in
// alternating pairs: the directory read with one stat per file plus a bulk
// insert of one row per file in one transaction. The listing into FILES.DB
// alone is set against the same baseline, to show where the builder's time
// goes. Peak memory is measured in a fresh process per directory size, so
// that one build's freed heap does not hide the next's.
//
//   bench_builder [files (100000)] [pairs (5)]
//   bench_builder --peak DIR    one build of DIR: prints the peak above the start in KiB
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/builder/peak_memory.h"
#include "bench/builder/plain_build.h"
#include "bench/common/paired_runs.h"
#include "data/project_tables.h"
#include "host/files/file_list.h"
#include "host/forms/open_forms.h"
#include "host/messages/recording_messages.h"
#include "host/tables/cursor.h"

namespace {

struct Run {
  double seconds = 0;
  long peakKiB = 0;  // above the resident size at the start
  long long catalogued = -1;
};

// `files` empty files, a fifth of them object files of the five kinds.
bool makeProject(const QString& directory, int files) {
  const char* endings[] = {".DB", ".FSL", ".RSL", ".QBE", ".DBF"};
  for (int i = 0; i < files; ++i) {
    const QString name =
        QString("F%1%2").arg(i, 6, 10, QChar('0')).arg(i % 5 ? ".TXT" : endings[i / 5 % 5]);
    QFile file(QDir(directory).filePath(name));
    if (!file.open(QIODevice::WriteOnly)) return false;
  }
  return true;
}

long long catalogueRows() {
  host::TableCursor cursor;
  if (!cursor.open("OBJTBL.DB")) return -1;
  const auto count = cursor.rangeCount();
  return count ? count.value() : -1;
}

Run builderRun(const QString& projectDir) {
  Run run;
  QTemporaryDir work;
  if (!data::writeDeliveredTables(work.path())) return run;
  const QString previous = QDir::currentPath();
  QDir::setCurrent(work.path());
  host::RecordingMessages messages;
  auto opened = host::openForm("kilnset");
  if (!opened) {
    std::fprintf(stderr, "kilnset: %s\n", qPrintable(opened.status().message()));
    QDir::setCurrent(previous);
    return run;
  }
  host::Form* form = opened.value();
  form->object("fDirectory").setValue(projectDir + "/*.*");
  form->object("fProjectName").setValue("Bench");
  form->object("fCreator").setValue("Bench");
  form->object("fProjectDesc").setValue("Bench");

  resetPeakResident();
  const long before = residentKiB();
  QElapsedTimer clock;
  clock.start();
  form->object("butBuild").run(host::Event::PushButton);
  run.seconds = clock.nsecsElapsed() / 1e9;
  run.peakKiB = peakResidentKiB() - before;
  if (form->hasReturned() && form->result() == "Complete") run.catalogued = catalogueRows();
  for (const QString& text : messages.texts("stop"))
    std::fprintf(stderr, "builder: %s\n", qPrintable(text));
  host::closeForm(form);
  QDir::setCurrent(previous);
  return run;
}

Run baselineRun(const QString& projectDir) {
  Run run;
  QTemporaryDir work;
  resetPeakResident();
  const long before = residentKiB();
  QElapsedTimer clock;
  clock.start();
  run.catalogued = plainListing(projectDir, work.filePath("baseline.db"));
  run.seconds = clock.nsecsElapsed() / 1e9;
  run.peakKiB = peakResidentKiB() - before;
  return run;
}

double listingSeconds(const QString& projectDir) {
  QTemporaryDir work;
  const QString previous = QDir::currentPath();
  QDir::setCurrent(work.path());
  QElapsedTimer clock;
  clock.start();
  const host::Status listed = host::enumFileList(projectDir + "/*.*", "files.db");
  const double seconds = clock.nsecsElapsed() / 1e9;
  QDir::setCurrent(previous);
  if (!listed) std::fprintf(stderr, "listing: %s\n", qPrintable(listed.message()));
  return seconds;
}

// One build of `projectDir` after a build of an empty directory, which loads
// the form and opens the tables; answers the peak above that in KiB.
int peakOfOneBuild(const QString& projectDir) {
  QTemporaryDir empty;
  builderRun(empty.path());
  const Run run = builderRun(projectDir);
  if (run.catalogued < 0) return 1;
  std::printf("%ld\n", run.peakKiB);
  return 0;
}

long peakInFreshProcess(const QString& projectDir) {
  QProcess child;
  child.start(QCoreApplication::applicationFilePath(), {"--peak", projectDir});
  if (!child.waitForFinished(600000) || child.exitCode() != 0) return -1;
  return child.readAllStandardOutput().trimmed().toLong();
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc == 3 && QByteArray(argv[1]) == "--peak") return peakOfOneBuild(argv[2]);
  const int files = argc > 1 ? std::max(10, atoi(argv[1])) : 100000;
  const int pairs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;

  QTemporaryDir all, tenth;
  if (!makeProject(all.path(), files) || !makeProject(tenth.path(), files / 10)) {
    std::fprintf(stderr, "could not make the project directories\n");
    return 1;
  }
  const long long objects = (files + 4) / 5;

  const PairedRuns builds = runPairs(
      pairs,
      [&] {
        const Run run = builderRun(all.path());
        return run.catalogued == objects ? run.seconds * 1e3 : -1;
      },
      [&] {
        const Run run = baselineRun(all.path());
        return run.catalogued == files ? run.seconds * 1e3 : -1;
      });
  const PairedRuns listings = runPairs(
      pairs, [&] { return listingSeconds(all.path()) * 1e3; },
      [&] {
        const Run run = baselineRun(all.path());
        return run.catalogued == files ? run.seconds * 1e3 : -1;
      });
  if (int(builds.ours.size()) < pairs || int(listings.ours.size()) < pairs) {
    std::fprintf(stderr, "a build or the baseline did not give every row\n");
    return 1;
  }
  const long peakAll = peakInFreshProcess(all.path());
  const long peakTenth = peakInFreshProcess(tenth.path());

  std::printf("build over %d files (%lld of them object files)\n", files, objects);
  printPairs("the whole build", "builder", "directory read, one stat each, bulk insert", builds,
             1.3);
  printPairs("the listing into FILES.DB alone", "listing",
             "directory read, one stat each, bulk insert", listings, 1.3);
  std::printf("  builder peak memory above start: %ld KiB at %d files, %ld KiB at %d files\n",
              peakTenth, files / 10, peakAll, files);
  return 0;
}
