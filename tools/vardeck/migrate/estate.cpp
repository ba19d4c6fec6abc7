#include "tools/vardeck/migrate/estate.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "tools/vardeck/migrate/lookup_keys.h"
#include "tools/vardeck/migrate/manifest.h"
#include "tools/vardeck/migrate/table_mover.h"

namespace migrate {

namespace {

using host::Status;
using Kind = TableOutcome::Kind;

struct Job {
  int folder;
  int table;
};

QString kindWord(Kind kind) {
  switch (kind) {
    case Kind::Moved:
      return QStringLiteral("moved");
    case Kind::Unchanged:
      return QStringLiteral("skipped");
    case Kind::Refused:
      return QStringLiteral("refused");
    case Kind::Failed:
      return QStringLiteral("failed");
  }
  return {};
}

}  // namespace

host::Result<QList<FolderOutcome>> migrateEstate(const QList<FolderPlan>& plans,
                                                 const EstateOptions& options, QTextStream& err) {
  auto link = PgLink::connect(options.conninfo);
  if (!link) return link.status();
  for (const FolderPlan& plan : plans) {
    if (plan.schema.toUtf8().size() > kLongestName)
      return Status::error(Status::Code::Invalid,
                           QStringLiteral("the schema name \"%1\" is longer than the server keeps; "
                                          "name it with --schema")
                               .arg(plan.schema));
    if (Status made = prepareSchema(**link, plan.schema); !made) return made;
  }
  QList<FolderOutcome> outcomes;
  std::vector<Job> jobs;
  for (int f = 0; f < plans.size(); ++f) {
    outcomes.append(FolderOutcome{&plans[f], {}});
    outcomes.back().tables.resize(plans[f].tables.size());
    for (int t = 0; t < plans[f].tables.size(); ++t) jobs.push_back({f, t});
  }

  MoveProgress progress;
  std::atomic<size_t> next{0};
  std::mutex mutex;
  std::condition_variable finished;
  int running = std::max(1, std::min<int>(options.jobs, int(jobs.size())));
  std::vector<std::thread> workers;
  for (int w = running; w > 0; --w) {
    workers.emplace_back([&] {
      TableMover mover(options, progress);
      for (size_t j = next++; j < jobs.size(); j = next++) {
        const FolderPlan& plan = plans[jobs[j].folder];
        outcomes[jobs[j].folder].tables[jobs[j].table] =
            mover.move(plan, plan.tables[jobs[j].table]);
        ++progress.tablesDone;
      }
      const std::lock_guard<std::mutex> lock(mutex);
      --running;
      finished.notify_all();
    });
  }
  {
    std::unique_lock<std::mutex> lock(mutex);
    while (!finished.wait_for(lock, std::chrono::milliseconds(200), [&] { return running == 0; })) {
      if (options.progress)
        err << "\r" << progress.tablesDone << " of " << jobs.size() << " tables, "
            << progress.bytes / (1024 * 1024) << " MB sent" << Qt::flush;
    }
  }
  for (std::thread& worker : workers) worker.join();
  if (options.progress)
    err << "\r" << jobs.size() << " of " << jobs.size() << " tables, "
        << progress.bytes / (1024 * 1024) << " MB sent\n"
        << Qt::flush;
  for (int f = 0; f < plans.size(); ++f) addLookupKeys(**link, plans[f], options, outcomes[f]);
  return outcomes;
}

void printReport(const QList<FolderOutcome>& outcomes, QTextStream& out) {
  for (const FolderOutcome& folder : outcomes) {
    int counts[4] = {0, 0, 0, 0};
    for (const TableOutcome& table : folder.tables) ++counts[int(table.kind)];
    out << folder.plan->source << " -> schema " << folder.plan->schema << ": " << counts[0]
        << " moved, " << counts[1] << " skipped as unchanged, " << counts[2] << " refused, "
        << counts[3] << " failed, " << folder.plan->leftOut.size() << " left out\n";
    for (const TableOutcome& table : folder.tables) {
      out << "  " << kindWord(table.kind) << ": " << table.table << ": " << table.detail << "\n";
      for (const QString& lost : table.notKept) out << "    not kept: " << lost << "\n";
    }
    for (const QString& left : folder.plan->leftOut) out << "  left out: " << left << "\n";
    for (const QString& gone : folder.plan->missing) out << "  missing: " << gone << "\n";
  }
  out.flush();
}

}  // namespace migrate
