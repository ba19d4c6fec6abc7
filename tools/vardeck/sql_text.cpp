#include "tools/vardeck/sql_text.h"

#include <QRegularExpression>
#include <QStringList>

namespace cli {

namespace {

// What SQLite lacks, as a pattern over one statement's words outside
// strings and quoted names, and its name in the refusal.
struct Missing {
  const char* pattern;
  const char* name;
  const char* why;
};
const char* const kNotInSqlite = "is not in SQLite's SQL";
const char* const kNotOnParadox =
    "would make or change a table of SQLite's own, not a Paradox table, and is not run";
const Missing kMissing[] = {
    {R"(\bEXTRACT\s*\()", "EXTRACT", kNotInSqlite},
    {R"(\bSUBSTRING\s*\([^()]*\bFROM\b)", "SUBSTRING ... FROM", kNotInSqlite},
    {R"(\bTRIM\s*\(\s*(LEADING|TRAILING|BOTH)\b)", "TRIM(LEADING|TRAILING|BOTH ...)", kNotInSqlite},
    {R"(\bCAST\s*\([^()]*\bAS\s+(DATE|TIME|TIMESTAMP)\b)", "CAST ... AS DATE, TIME or TIMESTAMP",
     "is read by SQLite as a number, not as a date or time"},
    {R"(\bCREATE\s+(UNIQUE\s+)?INDEX\b)", "CREATE INDEX", kNotOnParadox},
    {R"(\b(CREATE|DROP|ALTER)\s+TABLE\b)", "CREATE, DROP or ALTER TABLE", kNotOnParadox},
};

int lineAt(const QString& text, qsizetype at, int firstLine) {
  return firstLine + int(text.left(at).count(QLatin1Char('\n')));
}

}  // namespace

SqlText splitAnswerLine(const QString& file) {
  static const QRegularExpression answer(QStringLiteral(R"(^\s*ANSWER\s*:\s*(\S.*?)\s*$)"),
                                         QRegularExpression::CaseInsensitiveOption);
  SqlText text;
  const qsizetype end = file.indexOf(QLatin1Char('\n'));
  const QString first = end < 0 ? file : file.left(end);
  const auto match = answer.match(first);
  if (!match.hasMatch()) {
    text.statements = file;
    return text;
  }
  // An alias (:PRIV:) says where Paradox kept the answer; the name is what stays.
  const QString named = match.captured(1);
  text.answerTable = named.mid(named.lastIndexOf(QLatin1Char(':')) + 1);
  text.answerPlace = named;
  text.statements = end < 0 ? QString() : file.mid(end + 1);
  text.firstLine = 2;
  return text;
}

host::Result<QString> sqliteText(const QString& sql, int firstLine) {
  QString out;
  // The statement's words, strings and quoted names blanked out, for the
  // patterns above: the same length, so a match's place is its place.
  QString words;
  qsizetype i = 0;
  const qsizetype n = sql.size();
  while (i < n) {
    const QChar c = sql[i];
    if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') ||
        c == QLatin1Char('[')) {
      const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
      qsizetype j = i + 1;
      while (j < n) {
        if (sql[j] != close) {
          ++j;
        } else if (close != QLatin1Char(']') && j + 1 < n && sql[j + 1] == close) {
          j += 2;  // a doubled quote stands for itself
        } else {
          break;
        }
      }
      j = qMin(j + 1, n);
      out += sql.mid(i, j - i);
      words += c + QString(j - i - 1, QLatin1Char(' '));
      i = j;
    } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
      qsizetype j = sql.indexOf(QLatin1Char('\n'), i);
      if (j < 0) j = n;
      out += sql.mid(i, j - i);
      words += QString(j - i, QLatin1Char(' '));
      i = j;
    } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
      qsizetype j = sql.indexOf(QStringLiteral("*/"), i + 2);
      j = j < 0 ? n : j + 2;
      out += sql.mid(i, j - i);
      for (qsizetype k = i; k < j; ++k)
        words += sql[k] == QLatin1Char('\n') ? QLatin1Char('\n') : QLatin1Char(' ');
      i = j;
    } else if (c == QLatin1Char(':') && i + 1 < n && sql[i + 1].isLetter()) {
      // :ALIAS: before a table's name; a parameter (:name) has no second colon.
      qsizetype j = i + 1;
      while (j < n && (sql[j].isLetterOrNumber() || sql[j] == QLatin1Char('_'))) ++j;
      if (j < n && sql[j] == QLatin1Char(':')) {
        i = j + 1;
        continue;
      }
      out += sql.mid(i, j - i);
      words += sql.mid(i, j - i);
      i = j;
    } else {
      out += c;
      words += c;
      ++i;
    }
  }
  // `words` lines up with `out`, whose line breaks are those of `sql`.
  for (const Missing& missing : kMissing) {
    const QRegularExpression pattern(QString::fromLatin1(missing.pattern),
                                     QRegularExpression::CaseInsensitiveOption);
    const auto match = pattern.match(words);
    if (match.hasMatch())
      return host::Status::error(host::Status::Code::Unsupported,
                                 QStringLiteral("line %1: %2 is not in SQLite's SQL")
                                     .arg(lineAt(out, match.capturedStart(), firstLine))
                                     .arg(QLatin1String(missing.name)));
  }
  return out;
}

}  // namespace cli
