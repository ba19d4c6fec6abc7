// vardeck migrate DIR...|--project NAME --to CONNINFO: Paradox folders into
// PostgreSQL, a schema per folder, checked and resumable (see migrate/).
#include <QCommandLineParser>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <thread>

#include "tools/vardeck/command.h"
#include "tools/vardeck/estate_loader.h"
#include "tools/vardeck/password_source.h"
#include "tools/vardeck/table_access.h"
#include "tools/vardeck/table_arguments.h"

namespace cli {

namespace {

constexpr int kMostJobs = 32;

migrate::FolderPlan planOf(const QString& source, const QString& schema,
                           const QStringList& tables) {
  migrate::FolderPlan plan{source, schema, {}, {}, {}};
  for (const QString& path : tables) {
    if (!QFileInfo::exists(path))
      plan.missing << QStringLiteral("%1: no such file").arg(path);
    else if (isParadoxFile(path))
      plan.tables << path;
    else
      plan.leftOut << QStringLiteral("%1: one of Vardeck's own tables, not a Paradox table")
                          .arg(QFileInfo(path).fileName());
  }
  return plan;
}

// Every folder under `root` (itself included) that holds .DB files; each
// below the root is named by its path from the root.
QList<migrate::FolderPlan> walk(const QString& root) {
  QList<migrate::FolderPlan> plans;
  const QDir top(root);
  QStringList folders{top.absolutePath()};
  QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) folders << QFileInfo(it.next()).absoluteFilePath();
  folders.sort();
  for (const QString& folder : folders) {
    const QStringList tables = tablesInFolder(folder);
    if (tables.isEmpty()) continue;
    const QString relative = top.relativeFilePath(folder);
    const QString schema = relative == QLatin1String(".") ? top.dirName() : relative;
    plans << planOf(folder, schema, tables);
  }
  return plans;
}

}  // namespace

int runMigrate(const Invocation& call) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Moves Paradox folders into PostgreSQL: a schema per folder (or project), a table per "
      "Paradox table with its keys, indexes and validity checks, each table loaded in one "
      "transaction and checked by its row count and checksum on the server. A table already "
      "loaded and unchanged since is skipped; a changed one is replaced.\nThe server's password "
      "comes from libpq's own sources (PGPASSFILE, the service file, PGPASSWORD), never from "
      "the command line.\nExit status: 0 every table moved or unchanged; 1 some refused or "
      "failed; 2 a usage error or a server that cannot be reached."));
  parser.addPositionalArgument(
      QStringLiteral("DIR|TABLE"),
      QStringLiteral("folders of tables, or tables, each going into its folder's schema"));
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Shows this help."));
  const QCommandLineOption to(QStringLiteral("to"),
                              QStringLiteral("The server: a libpq connection string or "
                                             "postgresql:// URI."),
                              QStringLiteral("CONNINFO"));
  const QCommandLineOption project(
      QStringLiteral("project"),
      QStringLiteral("Moves the catalogued tables of the project NAME registered in the "
                     "working directory."),
      QStringLiteral("NAME"));
  const QCommandLineOption schema(
      QStringLiteral("schema"),
      QStringLiteral("The schema for the one folder or project (else its name)."),
      QStringLiteral("NAME"));
  const QCommandLineOption recursive(
      {QStringLiteral("r"), QStringLiteral("recursive")},
      QStringLiteral("Finds every folder of tables under each DIR; each goes into a schema "
                     "named by its path below DIR."));
  const QCommandLineOption jobs(QStringLiteral("jobs"),
                                QStringLiteral("Tables loaded at once (default 4)."),
                                QStringLiteral("N"));
  const QCommandLineOption passwordFile(
      QStringLiteral("password-file"),
      QStringLiteral("Reads protected tables' password from the first line of F; without it "
                     "they are refused."),
      QStringLiteral("F"));
  const QCommandLineOption encoding(
      QStringLiteral("encoding"),
      QStringLiteral("Reads the tables' text in code page CP (for tables that name none)."),
      QStringLiteral("CP"));
  parser.addOptions({help, to, project, schema, recursive, jobs, passwordFile, encoding});
  auto usage = [&](const QString& why) {
    call.err << "vardeck migrate: " << why << "\n";
    return int(kUsage);
  };
  if (!parser.parse(QStringList{QStringLiteral("vardeck migrate")} + call.arguments))
    return usage(parser.errorText());
  if (parser.isSet(help)) {
    call.out << parser.helpText();
    return kSuccess;
  }
  if (!parser.isSet(to)) return usage(QStringLiteral("say --to and the server"));
  migrate::EstateOptions options;
  options.conninfo = parser.value(to);
  options.progress = progressShown();
  options.jobs = std::clamp(int(std::thread::hardware_concurrency()), 1, 4);
  if (parser.isSet(jobs)) {
    bool ok = false;
    options.jobs = parser.value(jobs).toInt(&ok);
    if (!ok || options.jobs < 1 || options.jobs > kMostJobs)
      return usage(QStringLiteral("--jobs takes 1 to %1").arg(kMostJobs));
  }
  if (parser.isSet(encoding)) {
    bool ok = false;
    options.codePage = parseCodePage(parser.value(encoding), &ok);
    if (!ok) return usage(QStringLiteral("no code page \"%1\"").arg(parser.value(encoding)));
  }
  if (parser.isSet(passwordFile)) {
    PasswordSource passwords(parser.value(passwordFile));
    if (host::Status read = passwords.fetch(QString()); !read) return usage(read.message());
    options.password = passwords.password();
  }

  QList<migrate::FolderPlan> plans;
  const QStringList folders = parser.positionalArguments();
  if (parser.isSet(project)) {
    if (!folders.isEmpty()) return usage(QStringLiteral("name a project or folders, not both"));
    auto tables = tablesOfProject(parser.value(project));
    if (!tables) return usage(tables.status().message());
    plans << planOf(parser.value(project), parser.value(project), *tables);
  } else {
    if (folders.isEmpty()) return usage(QStringLiteral("name a folder or a project"));
    // Tables named one by one go with the others of their folder.
    QMap<QString, QStringList> tablesByFolder;
    for (const QString& source : folders) {
      const QFileInfo info(source);
      if (info.isFile()) {
        tablesByFolder[info.absolutePath()] << info.absoluteFilePath();
      } else if (!info.isDir()) {
        return usage(QStringLiteral("%1 is neither a folder nor a table").arg(source));
      } else if (parser.isSet(recursive)) {
        plans << walk(source);
      } else {
        plans << planOf(source, QDir(info.absoluteFilePath()).dirName(), tablesInFolder(source));
      }
    }
    for (auto it = tablesByFolder.cbegin(); it != tablesByFolder.cend(); ++it)
      plans << planOf(it.key(), QDir(it.key()).dirName(), it.value());
  }
  if (parser.isSet(schema)) {
    if (plans.size() != 1) return usage(QStringLiteral("--schema names the schema of one folder"));
    plans.front().schema = parser.value(schema);
  }
  QSet<QString> schemas;
  for (const migrate::FolderPlan& plan : plans) {
    if (schemas.contains(plan.schema))
      return usage(QStringLiteral("two folders would go into the schema \"%1\"; move them one "
                                  "at a time with --schema")
                       .arg(plan.schema));
    schemas.insert(plan.schema);
  }
  if (plans.isEmpty()) return usage(QStringLiteral("there are no tables to move"));

  auto estate = loadEstateModule();
  if (!estate) {
    call.err << "vardeck migrate: " << estate.status().message() << "\n";
    return kUsage;
  }
  auto outcomes = (*estate)->migrate(plans, options, call.err);
  if (!outcomes) {
    call.err << "vardeck migrate: " << outcomes.status().message() << "\n";
    return kUsage;
  }
  (*estate)->report(*outcomes, call.out);
  for (const migrate::FolderOutcome& folder : *outcomes) {
    if (!folder.plan->missing.isEmpty()) return kSomeFailed;
    for (const migrate::TableOutcome& table : folder.tables) {
      if (table.kind == migrate::TableOutcome::Kind::Refused ||
          table.kind == migrate::TableOutcome::Kind::Failed)
        return kSomeFailed;
    }
  }
  return kSuccess;
}

}  // namespace cli
