#include "tools/vardeck/migrate/estate.h"

#include <QFileInfo>
#include <QHash>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "paradox/paradox_table.h"
#include "paradox/paradox_verify.h"
#include "paradox/code_page.h"
#include "paradox/lookup_table.h"
#include "paradox/validity_file.h"
#include "tools/vardeck/migrate/manifest.h"
#include "tools/vardeck/migrate/table_load.h"
#include "tools/vardeck/migrate/table_rules.h"

namespace migrate {

namespace {

using host::Status;
using Kind = TableOutcome::Kind;

constexpr int kFindingsShown = 3;
// Threads that read and encode one table's rows while its connection sends them.
constexpr int kReaders = 3;
// PostgreSQL cuts longer names (NAMEDATALEN - 1 bytes) without an error.
constexpr qsizetype kLongestName = 63;

struct Job {
  int folder;
  int table;
};

struct Shared {
  std::atomic<qint64> bytes{0};
  std::atomic<int> tablesDone{0};
};

QString qualifiedName(PgLink& link, const QString& schema, const QString& table) {
  return link.quoted(schema) + QLatin1Char('.') + link.quoted(table);
}

// Whether a finding lies in the rows themselves (the .DB or the .MB) rather
// than in an index or the .VAL, which the server's own keys and rules stand
// in for.
bool inTheRows(const host::paradox::Finding& finding, const QString& tablePath) {
  const QString base = QFileInfo(tablePath).completeBaseName();
  const QFileInfo file(finding.file);
  return file.completeBaseName().compare(base, Qt::CaseInsensitive) == 0 &&
         (file.suffix().compare(QLatin1String("DB"), Qt::CaseInsensitive) == 0 ||
          file.suffix().compare(QLatin1String("MB"), Qt::CaseInsensitive) == 0);
}

// The words `vardeck check` says of the findings that pass `keep`.
QStringList findingTexts(const host::paradox::VerifyReport& report, const QString& tablePath,
                         bool rows) {
  QStringList lines;
  for (const host::paradox::Finding& finding : report.findings.kept()) {
    if (inTheRows(finding, tablePath) != rows) continue;
    if (lines.size() == kFindingsShown) {
      lines << QStringLiteral("more findings: see vardeck check");
      break;
    }
    lines << finding.text();
  }
  return lines;
}

class TableMover {
 public:
  TableMover(const EstateOptions& options, Shared& shared) : m_options(options), m_shared(shared) {}

  TableOutcome move(const FolderPlan& plan, const QString& path) {
    TableOutcome outcome;
    outcome.table = QFileInfo(path).fileName();
    const QString name = QFileInfo(path).completeBaseName();
    if (name == QLatin1String(kManifestTable) || name.toUtf8().size() > kLongestName) {
      outcome.kind = Kind::Refused;
      outcome.detail = name.toUtf8().size() > kLongestName
                           ? QStringLiteral("its name is longer than the server keeps")
                           : QStringLiteral("its name is that of the manifest");
      return outcome;
    }
    if (!m_link) {
      auto link = PgLink::connect(m_options.conninfo);
      if (!link) return failed(outcome, link.status());
      m_link = std::move(link).value();
    }
    const Status done = moveOver(plan, path, name, outcome);
    if (!done) {
      if (done.code() == Status::Code::IoError) m_link.reset();  // lost: reconnect for the next
      else (void)m_link->run(QStringLiteral("ROLLBACK"));
      return failed(outcome, done);
    }
    return outcome;
  }

 private:
  static TableOutcome failed(TableOutcome outcome, const Status& why) {
    outcome.kind = why.code() == Status::Code::Damaged && outcome.kind == Kind::Refused
                       ? Kind::Refused
                       : Kind::Failed;
    outcome.detail = why.message() + QStringLiteral("; nothing of it was kept");
    return outcome;
  }

  Status moveOver(const FolderPlan& plan, const QString& path, const QString& name,
                  TableOutcome& outcome) {
    PgLink& link = *m_link;
    const QString qualified = qualifiedName(link, plan.schema, name);
    auto identity = identityOf(path, m_options.codePage);
    if (!identity) return identity.status();
    if (Status began = link.run(QStringLiteral("BEGIN")); !began) return began;
    // Two runs on one target take turns on a table, and the second sees
    // what the first did.
    if (Status locked = link.run(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext($1))"),
                                 {qualified.toUtf8()});
        !locked)
      return locked;
    auto recorded = recordedIdentity(link, plan.schema, name);
    if (!recorded) return recorded.status();
    auto present = link.query(QStringLiteral("SELECT to_regclass($1) IS NOT NULL"),
                              {qualified.toUtf8()});
    if (!present) return present.status();
    const bool exists = cell(present->get(), 0, 0) == QLatin1String("t");
    if (exists && *recorded && **recorded == *identity) {
      outcome.kind = Kind::Unchanged;
      outcome.detail = QStringLiteral("unchanged since it was loaded");
      return link.run(QStringLiteral("ROLLBACK"));
    }
    if (exists && !*recorded) {
      outcome.kind = Kind::Refused;
      outcome.detail = QStringLiteral("the schema holds a table of that name that was not "
                                      "migrated; it is left alone");
      return link.run(QStringLiteral("ROLLBACK"));
    }

    // Verified beside the load; a table found damaged is rolled back.
    host::paradox::VerifyOptions verifyOptions;
    verifyOptions.password = m_options.password;
    verifyOptions.codePage = m_options.codePage;
    std::future<host::paradox::VerifyReport> verifying = std::async(
        std::launch::async, [path, verifyOptions] { return host::paradox::verifyTable(path, verifyOptions); });
    host::ForeignOpenOptions openOptions;
    openOptions.password = m_options.password;
    openOptions.codePage = m_options.codePage;
    auto table = host::paradox::ParadoxTable::open(path, openOptions);
    if (!table) {
      const host::paradox::VerifyReport report = verifying.get();
      if (refusal(report, path, outcome)) return link.run(QStringLiteral("ROLLBACK"));
      return table.status();
    }
    if (exists) {
      if (Status dropped = link.run(QStringLiteral("DROP TABLE %1 CASCADE").arg(qualified));
          !dropped)
        return dropped;
    }
    qint64 counted = 0;
    auto loaded = loadRows(link, qualified, **table, path, openOptions, kReaders,
                           [&](qint64 bytes) {
                             m_shared.bytes += bytes - counted;
                             counted = bytes;
                           });
    const host::paradox::VerifyReport report = verifying.get();
    const bool refused = refusal(report, path, outcome);
    if (!loaded || refused) {
      m_shared.bytes -= counted;
      if (refused) return link.run(QStringLiteral("ROLLBACK"));
      if (loaded.status().code() == Status::Code::Damaged) outcome.kind = Kind::Refused;
      return loaded.status();
    }
    auto rules = addRules(link, qualified, path, **table, loaded->highestAutoIncrement);
    if (!rules) return rules.status();
    if (Status recordedNow = recordLoad(link, plan.schema, name, *identity, *loaded); !recordedNow)
      return recordedNow;
    if (Status committed = link.run(QStringLiteral("COMMIT")); !committed) return committed;
    outcome.kind = Kind::Moved;
    outcome.detail = QStringLiteral("%1 rows").arg(loaded->rows);
    outcome.notKept = rules->notKept;
    // The server builds its own indexes; what the files' were is said.
    for (const QString& finding : findingTexts(report, path, false))
      outcome.notKept << QStringLiteral("%1 (the index is made anew from the rows)").arg(finding);
    if (loaded->roundedMoney)
      outcome.notKept << QStringLiteral("%1 money values rounded to 4 decimals")
                             .arg(loaded->roundedMoney);
    return Status::ok();
  }

  // Whether `report` refuses the table, saying why in `outcome`.
  bool refusal(const host::paradox::VerifyReport& report, const QString& path,
               TableOutcome& outcome) const {
    const QStringList damage = findingTexts(report, path, true);
    if (!report.refused && report.readable && damage.isEmpty()) return false;
    outcome.kind = Kind::Refused;
    if (report.refused)
      outcome.detail = m_options.password.isEmpty()
                           ? QStringLiteral("protected; give its password with --password-file")
                           : QStringLiteral("protected, and the password given does not fit");
    else if (!report.readable)
      outcome.detail = QStringLiteral("damaged: %1").arg(report.unreadable);
    else
      outcome.detail =
          QStringLiteral("damaged: %1; %2").arg(damage.join(QStringLiteral("; ")), report.summary());
    return true;
  }

  const EstateOptions& m_options;
  Shared& m_shared;
  std::unique_ptr<PgLink> m_link;
};

// Adds a foreign key for each lookup whose table is on the server too and
// whose key is its first field alone; the rest are listed as not kept.
void addLookups(PgLink& link, const FolderPlan& plan, const EstateOptions& options,
                FolderOutcome& outcome) {
  host::ForeignOpenOptions openOptions;
  openOptions.password = options.password;
  openOptions.codePage = options.codePage;
  QHash<QString, QString> onServer;  // file path -> table name
  for (int i = 0; i < plan.tables.size(); ++i) {
    const Kind kind = outcome.tables[i].kind;
    if (kind == Kind::Moved || kind == Kind::Unchanged)
      onServer.insert(QFileInfo(plan.tables[i]).absoluteFilePath(),
                      QFileInfo(plan.tables[i]).completeBaseName());
  }
  for (int i = 0; i < plan.tables.size(); ++i) {
    TableOutcome& table = outcome.tables[i];
    if (!onServer.contains(QFileInfo(plan.tables[i]).absoluteFilePath())) continue;
    auto source = host::paradox::ParadoxTable::open(plan.tables[i], openOptions);
    if (!source) continue;  // was read a moment ago; a change is seen by the next run
    const host::paradox::CodePage codePage((*source)->textCodePage());
    auto checks = host::paradox::loadValidityChecks(plan.tables[i], (*source)->header().fields,
                                                    codePage);
    if (!checks) continue;
    const QString from = qualifiedName(link, plan.schema, QFileInfo(plan.tables[i]).completeBaseName());
    for (const host::paradox::FieldValidity& rule : checks->fields) {
      if (rule.lookupTable.isEmpty() || rule.field >= (*source)->definition().fields.size())
        continue;
      const QString field = (*source)->definition().fields[rule.field].name;
      const QString what = QStringLiteral("%1 lookup %2").arg(field, rule.lookupTable);
      host::paradox::LookupTables lookups(QFileInfo(plan.tables[i]).absolutePath());
      auto lookupPath = lookups.path(rule.lookupTable);
      if (!lookupPath || !onServer.contains(QFileInfo(*lookupPath).absoluteFilePath())) {
        table.notKept << what + QStringLiteral(": the lookup table is not migrated with it");
        continue;
      }
      auto lookup = host::paradox::ParadoxTable::open(*lookupPath, openOptions);
      if (!lookup || (*lookup)->definition().keyFields != 1) {
        table.notKept << what + QStringLiteral(": its first field is not the lookup table's key");
        continue;
      }
      const QString to = qualifiedName(link, plan.schema, QFileInfo(*lookupPath).completeBaseName());
      auto existing = link.query(
          QStringLiteral("SELECT 1 FROM pg_constraint WHERE contype = 'f' AND conrelid = "
                         "$1::regclass AND confrelid = $2::regclass AND conkey = ARRAY[(SELECT "
                         "attnum FROM pg_attribute WHERE attrelid = $1::regclass AND attname = "
                         "$3)]::smallint[]"),
          {from.toUtf8(), to.toUtf8(), field.toUtf8()});
      if (existing && PQntuples(existing->get()) > 0) continue;
      const Status added = link.run(
          QStringLiteral("ALTER TABLE %1 ADD FOREIGN KEY (%2) REFERENCES %3 (%4)")
              .arg(from, link.quoted(field), to,
                   link.quoted((*lookup)->definition().fields[0].name)));
      if (!added) table.notKept << what + QStringLiteral(": ") + added.message();
    }
  }
}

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

  Shared shared;
  std::atomic<size_t> next{0};
  std::mutex mutex;
  std::condition_variable finished;
  int running = std::max(1, std::min<int>(options.jobs, int(jobs.size())));
  std::vector<std::thread> workers;
  for (int w = running; w > 0; --w) {
    workers.emplace_back([&] {
      TableMover mover(options, shared);
      for (size_t j = next++; j < jobs.size(); j = next++) {
        const FolderPlan& plan = plans[jobs[j].folder];
        outcomes[jobs[j].folder].tables[jobs[j].table] =
            mover.move(plan, plan.tables[jobs[j].table]);
        ++shared.tablesDone;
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
        err << "\r" << shared.tablesDone << " of " << jobs.size() << " tables, "
            << shared.bytes / (1024 * 1024) << " MB sent" << Qt::flush;
    }
  }
  for (std::thread& worker : workers) worker.join();
  if (options.progress) err << "\r" << jobs.size() << " of " << jobs.size() << " tables\n";
  for (int f = 0; f < plans.size(); ++f) addLookups(**link, plans[f], options, outcomes[f]);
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
  }
  out.flush();
}

}  // namespace migrate
