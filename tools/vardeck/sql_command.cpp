// vardeck sql [DIR | --project NAME] "SELECT ..." | -f FILE: runs SQL over
// every table of a folder or project, each attached in place through the
// SQLite extension under its name ("CUSTOMER") and its file's name
// ("CUSTOMER.DB"), and prints the answer: an aligned table on a terminal,
// CSV otherwise, or through the export's writers with --to.
#include <sqlite3.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <memory>

#include "host/export/export_target.h"
#include "host/query/qbe_answer_file.h"
#include "tools/vardeck/command.h"
#include "tools/vardeck/query_places.h"
#include "tools/vardeck/sql_answer.h"
#include "tools/vardeck/sql_paradox_answer.h"
#include "tools/vardeck/sql_text.h"
#include "tools/vardeck/table_access.h"

extern "C" int sqlite3_vardecksqlite_init(sqlite3* db, char** error,
                                          const sqlite3_api_routines* api);

namespace cli {

namespace {

struct Closer {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Database = std::unique_ptr<sqlite3, Closer>;

QString literal(const QString& text) {
  return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) +
         QLatin1Char('\'');
}

QString identifier(const QString& name) {
  return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
         QLatin1Char('"');
}

host::Result<Database> openWithExtension() {
  // The extension registers itself on the connections opened while it is
  // an automatic one: only this one.
  sqlite3_auto_extension(reinterpret_cast<void (*)()>(sqlite3_vardecksqlite_init));
  sqlite3* db = nullptr;
  const int rc = sqlite3_open(":memory:", &db);
  sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(sqlite3_vardecksqlite_init));
  Database owned(db);
  if (rc != SQLITE_OK)
    return host::Status::error(host::Status::Code::IoError,
                               QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory"));
  return owned;
}

// Attaches each table under its name and its file's name; answers how many
// could not be, each named on `err`.
int attachTables(sqlite3* db, const QStringList& paths, const QString& moduleOptions,
                 QTextStream& err) {
  int failed = 0;
  QSet<QString> used;
  for (const QString& path : paths) {
    const QFileInfo file(path);
    for (const QString& name : {file.completeBaseName(), file.fileName()}) {
      if (used.contains(name.toLower())) continue;
      used.insert(name.toLower());
      const QString sql = QStringLiteral("CREATE VIRTUAL TABLE temp.%1 USING paradox(%2%3)")
                              .arg(identifier(name), literal(path), moduleOptions);
      char* error = nullptr;
      if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        err << "vardeck sql: " << file.fileName() << ": " << QString::fromUtf8(error) << "\n";
        sqlite3_free(error);
        ++failed;
        break;
      }
    }
  }
  return failed;
}

// Each table's names as attachTables gives them, in lower case, and its
// file.
QHash<QString, QString> attachedNames(const QStringList& paths) {
  QHash<QString, QString> names;
  for (const QString& path : paths) {
    const QFileInfo file(path);
    for (const QString& name : {file.completeBaseName(), file.fileName()})
      if (!names.contains(name.toLower())) names.insert(name.toLower(), path);
  }
  return names;
}

// The tables of `paths` whose names `sql` holds, as a word: those an answer
// may read, which it never goes over.
QStringList namedIn(const QString& sql, const QStringList& paths) {
  QStringList named;
  for (const QString& path : paths) {
    const QFileInfo file(path);
    for (const QString& name : {file.completeBaseName(), file.fileName()}) {
      const QRegularExpression word(QStringLiteral("(^|[^\\w.])%1($|[^\\w.])")
                                        .arg(QRegularExpression::escape(name)),
                                    QRegularExpression::CaseInsensitiveOption);
      if (!word.match(sql).hasMatch()) continue;
      named << path;
      break;
    }
  }
  return named;
}

// How many of the statements of `sql` answer with rows, each prepared and
// none run.
host::Result<int> answeringStatements(sqlite3* db, const QByteArray& sql) {
  int answering = 0;
  const char* next = sql.constData();
  while (*next != '\0') {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, next, -1, &raw, &tail) != SQLITE_OK)
      return host::Status::error(host::Status::Code::Invalid,
                                 QString::fromUtf8(sqlite3_errmsg(db)));
    answering += raw && sqlite3_column_count(raw) > 0;
    sqlite3_finalize(raw);
    next = tail;
  }
  return answering;
}

}  // namespace

int runSql(const Invocation& call) {
  namespace ex = host::exporting;
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Runs SQL over the Paradox tables of a folder or project, read in place."));
  parser.addPositionalArgument(QStringLiteral("DIR"),
                               QStringLiteral("the tables' folder; the current one by default"));
  parser.addPositionalArgument(QStringLiteral("STATEMENT"), QStringLiteral("the SQL to run"));
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Shows this help."));
  const QCommandLineOption project(QStringLiteral("project"),
                                   QStringLiteral("The tables of a registered project."),
                                   QStringLiteral("NAME"));
  const QCommandLineOption file(QStringLiteral("f"),
                                QStringLiteral("Runs the statements of FILE (a saved .SQL too)."),
                                QStringLiteral("FILE"));
  const QCommandLineOption to(QStringLiteral("to"), QStringLiteral("csv, sqlite, xlsx or json."),
                              QStringLiteral("FORMAT"));
  const QCommandLineOption out(QStringLiteral("o"),
                               QStringLiteral("The file to write; standard output by default."),
                               QStringLiteral("OUT"));
  const QCommandLineOption encoding(
      QStringLiteral("encoding"),
      QStringLiteral("Reads tables whose header names no code page in code page CP."),
      QStringLiteral("CP"));
  const QCommandLineOption passwordFile(
      QStringLiteral("password-file"),
      QStringLiteral("Reads protected tables' password from the first line of F."),
      QStringLiteral("F"));
  const QCommandLineOption force(
      QStringLiteral("force"),
      QStringLiteral("Replaces an existing Paradox table or SQLite database at OUT (never a "
                     "table the statements read, nor FILE)."));
  const PlaceOptions places;
  parser.addOptions({help, project, file, to, out, encoding, passwordFile, force});
  places.addTo(parser);
  auto usage = [&](const QString& why) {
    call.err << "vardeck sql: " << why << "\n";
    return int(kUsage);
  };
  if (!parser.parse(QStringList{QStringLiteral("vardeck sql")} + call.arguments))
    return usage(parser.errorText());
  if (parser.isSet(help)) {
    call.out << parser.helpText();
    return kSuccess;
  }
  QStringList positional = parser.positionalArguments();
  SqlText text;
  if (parser.isSet(file)) {
    QFile source(parser.value(file));
    if (!source.open(QIODevice::ReadOnly))
      return usage(
          QStringLiteral("cannot read %1: %2").arg(source.fileName(), source.errorString()));
    text = splitAnswerLine(QString::fromUtf8(source.readAll()));
  } else {
    if (positional.isEmpty()) return usage(QStringLiteral("give a statement or -f FILE"));
    text.statements = positional.takeLast();
  }
  if (positional.size() > 1 || (!positional.isEmpty() && parser.isSet(project)))
    return usage(QStringLiteral("name one folder or one project"));

  QStringList tables;
  if (parser.isSet(project)) {
    auto listed = tablesOfProject(parser.value(project));
    if (!listed) return usage(listed.status().message());
    tables = *listed;
  } else {
    const QString folder = !positional.isEmpty() ? positional.first()
                           : parser.isSet(file)  ? QFileInfo(parser.value(file)).absolutePath()
                                                 : QDir::currentPath();
    if (!QFileInfo(folder).isDir()) return usage(QStringLiteral("no folder %1").arg(folder));
    tables = tablesInFolder(folder);
  }
  QString moduleOptions;
  if (parser.isSet(encoding)) {
    bool ok = false;
    const int codePage = parseCodePage(parser.value(encoding), &ok);
    if (!ok) return usage(QStringLiteral("no code page \"%1\"").arg(parser.value(encoding)));
    moduleOptions += QStringLiteral(", encoding=%1").arg(codePage);
  }
  if (parser.isSet(passwordFile))
    moduleOptions += QStringLiteral(", password_file=%1")
                         .arg(literal(QFileInfo(parser.value(passwordFile)).absoluteFilePath()));

  ex::Format format = ex::Format::Csv;
  if (parser.isSet(to) && !ex::parseFormat(parser.value(to), &format))
    return usage(QStringLiteral("say --to csv, sqlite, xlsx or json"));
  // The answer a saved SQL file names goes there as a Paradox table, as a
  // saved query's does, unless -o or --to says otherwise.
  QString answerPath;
  if (!text.answerPlace.isEmpty() && !parser.isSet(out) && !parser.isSet(to)) {
    auto settings = places.settings(parser);
    if (!settings) return usage(settings.status().message());
    host::query::QbeQuery named;
    named.answer = text.answerPlace;
    named.answerLine = 1;
    const QString folder = !positional.isEmpty() ? QFileInfo(positional.first()).absoluteFilePath()
                                                 : QFileInfo(parser.value(file)).absolutePath();
    auto place =
        host::query::answerTablePath(named, folder, *settings, !parser.isSet(places.priv));
    if (!place)
      return usage(QFileInfo(parser.value(file)).fileName() + QStringLiteral(", ") +
                   place.status().message());
    answerPath = *place;
  }
  const QString destination = parser.isSet(out) ? parser.value(out) : QStringLiteral("-");
  if (answerPath.isEmpty() && destination == QLatin1String("-") && ex::holdsManyTables(format))
    return usage(QStringLiteral("an SQLite or XLSX answer needs -o OUT"));
  const bool aligned = answerPath.isEmpty() && !parser.isSet(to) && !parser.isSet(out) &&
                       isatty(STDOUT_FILENO) == 1;

  auto sql = sqliteText(text.statements, text.firstLine);
  if (!sql) return usage(sql.status().message());
  auto db = openWithExtension();
  if (!db) return usage(db.status().message());
  const int unattached = attachTables(db->get(), tables, moduleOptions, call.err);

  std::unique_ptr<ex::ExportTarget> target;
  int answers = 0;
  const QByteArray utf8 = sql->toUtf8();
  if (!answerPath.isEmpty()) {
    auto counted = answeringStatements(db->get(), utf8);
    if (!counted) {
      call.err << "vardeck sql: " << counted.status().message() << "\n";
      return kSomeFailed;
    }
    if (*counted > 1)
      return usage(QStringLiteral("only one answer fits in the answer table the file names"));
  }
  const char* next = utf8.constData();
  while (*next != '\0') {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db->get(), next, -1, &raw, &tail) != SQLITE_OK) {
      call.err << "vardeck sql: " << QString::fromUtf8(sqlite3_errmsg(db->get())) << "\n";
      return kSomeFailed;
    }
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
    next = tail;
    if (!statement) continue;  // only white space or a comment
    host::Status done;
    if (sqlite3_column_count(raw) == 0) {
      const int rc = sqlite3_step(raw);
      if (rc != SQLITE_DONE)
        done = host::Status::error(host::Status::Code::Invalid,
                                   QString::fromUtf8(sqlite3_errmsg(db->get())));
    } else if (!answerPath.isEmpty()) {
      // The answer never goes over a table it is made from, nor over the statements.
      done = writeParadoxAnswer(db->get(), raw, attachedNames(tables), answerPath,
                                namedIn(*sql, tables) + QStringList{parser.value(file)});
    } else if (aligned) {
      if (answers++) call.out << '\n';
      done = printAligned(db->get(), raw, call.out);
      call.out.flush();
    } else {
      if (answers++ && !ex::holdsManyTables(format)) {
        call.err << "vardeck sql: only one answer fits in one CSV or JSON output\n";
        return kUsage;
      }
      if (!target) {
        call.out.flush();
        // The answer never goes over a table it is made from, nor over the statements.
        QStringList inputs = tables;
        if (parser.isSet(file)) inputs << parser.value(file);
        if (destination != QLatin1String("-"))
          removeLeftovers(QFileInfo(destination).absolutePath(), QStringLiteral("vardeck sql"),
                          call.err);
        auto opened = ex::openTarget(format, destination, true, {}, {inputs, parser.isSet(force)});
        if (!opened) return usage(opened.status().message());
        target = std::move(opened).value();
      }
      const QString name =
          text.answerTable.isEmpty()
              ? (answers == 1 ? QStringLiteral("answer") : QStringLiteral("answer%1").arg(answers))
              : QFileInfo(text.answerTable).completeBaseName() +
                    (answers == 1 ? QString() : QString::number(answers));
      done = writeAnswer(db->get(), raw, name, *target);
    }
    if (!done) {
      call.err << "vardeck sql: " << done.message() << "\n";
      return kSomeFailed;
    }
  }
  if (target) {
    if (host::Status committed = target->commit(); !committed) {
      call.err << "vardeck sql: " << committed.message() << "\n";
      return kSomeFailed;
    }
  }
  return unattached ? kSomeFailed : kSuccess;
}

}  // namespace cli
