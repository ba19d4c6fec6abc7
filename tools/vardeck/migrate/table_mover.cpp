#include "tools/vardeck/migrate/table_mover.h"

#include <QFileInfo>
#include <future>

#include "paradox/paradox_table.h"
#include "paradox/paradox_verify.h"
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

// The words `vardeck check` says of the findings in the rows (`rows`) or
// elsewhere, the first few.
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

// Whether `report` refuses the table, saying why in `outcome`.
bool refusal(const host::paradox::VerifyReport& report, const QString& path, bool passwordGiven,
             TableOutcome& outcome) {
  const QStringList damage = findingTexts(report, path, true);
  if (!report.refused && report.readable && damage.isEmpty()) return false;
  outcome.kind = Kind::Refused;
  if (report.refused)
    outcome.detail = passwordGiven
                         ? QStringLiteral("protected, and the password given does not fit")
                         : QStringLiteral("protected; give its password with --password-file");
  else if (!report.readable)
    outcome.detail = QStringLiteral("damaged: %1").arg(report.unreadable);
  else
    outcome.detail =
        QStringLiteral("damaged: %1; %2").arg(damage.join(QStringLiteral("; ")), report.summary());
  return true;
}

// A table whose rows cannot be read, marked refused on the way, stays
// refused (the file's fault); anything else failed (the server's or the
// connection's).
TableOutcome failed(TableOutcome outcome, const Status& why) {
  outcome.kind = why.code() == Status::Code::Damaged && outcome.kind == Kind::Refused
                     ? Kind::Refused
                     : Kind::Failed;
  outcome.detail = why.message() + QStringLiteral("; nothing of it was kept");
  return outcome;
}

}  // namespace

QString qualifiedName(PgLink& link, const QString& schema, const QString& table) {
  return link.quoted(schema) + QLatin1Char('.') + link.quoted(table);
}

TableOutcome TableMover::move(const FolderPlan& plan, const QString& path) {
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
    if (done.code() == Status::Code::IoError) {
      m_link.reset();  // lost: reconnect for the next
    } else {
      // A rollback that fails leaves the transaction to the server, which
      // ends it with the connection; the next table's BEGIN then says so.
      (void)m_link->run(QStringLiteral("ROLLBACK"));
    }
    return failed(outcome, done);
  }
  return outcome;
}

Status TableMover::moveOver(const FolderPlan& plan, const QString& path, const QString& name,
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
  auto present =
      link.query(QStringLiteral("SELECT to_regclass($1) IS NOT NULL"), {qualified.toUtf8()});
  if (!present) return present.status();
  const bool exists = cell(present->get(), 0, 0) == QLatin1String("t");
  if (exists && *recorded && **recorded == *identity) {
    outcome.kind = Kind::Unchanged;
    outcome.detail = QStringLiteral("unchanged since it was loaded");
    return link.run(QStringLiteral("ROLLBACK"));
  }
  if (exists && !*recorded) {
    outcome.kind = Kind::Refused;
    outcome.detail = QStringLiteral(
        "the schema holds a table of that name that was not "
        "migrated; it is left alone");
    return link.run(QStringLiteral("ROLLBACK"));
  }

  // Verified beside the load; a table found damaged is rolled back.
  host::paradox::VerifyOptions verifyOptions;
  verifyOptions.password = m_options.password;
  verifyOptions.codePage = m_options.codePage;
  std::future<host::paradox::VerifyReport> verifying =
      std::async(std::launch::async,
                 [path, verifyOptions] { return host::paradox::verifyTable(path, verifyOptions); });
  host::ForeignOpenOptions openOptions;
  openOptions.password = m_options.password;
  openOptions.codePage = m_options.codePage;
  auto table = host::paradox::ParadoxTable::open(path, openOptions);
  if (!table) {
    const host::paradox::VerifyReport report = verifying.get();
    if (refusal(report, path, !m_options.password.isEmpty(), outcome))
      return link.run(QStringLiteral("ROLLBACK"));
    return table.status();
  }
  if (exists) {
    if (Status dropped = link.run(QStringLiteral("DROP TABLE %1 CASCADE").arg(qualified)); !dropped)
      return dropped;
  }
  qint64 counted = 0;
  auto loaded = loadRows(link, qualified, **table, path, openOptions, kReaders, [&](qint64 bytes) {
    m_progress.bytes += bytes - counted;
    counted = bytes;
  });
  const host::paradox::VerifyReport report = verifying.get();
  const bool refused = refusal(report, path, !m_options.password.isEmpty(), outcome);
  if (!loaded || refused) {
    m_progress.bytes -= counted;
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
    outcome.notKept
        << QStringLiteral("%1 money values rounded to 4 decimals").arg(loaded->roundedMoney);
  return Status::ok();
}

}  // namespace migrate
