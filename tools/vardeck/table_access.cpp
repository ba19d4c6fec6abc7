#include "tools/vardeck/table_access.h"

#include <termios.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstdio>

#include "host/tables/cursor.h"

namespace cli {

namespace {

// A line read from the terminal with its echo off.
bool askTerminal(const QString& prompt, QString* answer) {
  FILE* tty = std::fopen("/dev/tty", "r+");
  if (!tty) return false;
  std::fputs(prompt.toLocal8Bit().constData(), tty);
  std::fflush(tty);
  termios saved{};
  const int fd = fileno(tty);
  const bool canHide = tcgetattr(fd, &saved) == 0;
  if (canHide) {
    termios hidden = saved;
    hidden.c_lflag &= ~tcflag_t(ECHO);
    tcsetattr(fd, TCSAFLUSH, &hidden);
  }
  char line[1024];
  const bool read = std::fgets(line, sizeof line, tty) != nullptr;
  if (canHide) tcsetattr(fd, TCSAFLUSH, &saved);
  std::fputs("\n", tty);
  std::fclose(tty);
  if (!read) return false;
  *answer = QString::fromLocal8Bit(line).remove(QRegularExpression(QStringLiteral("[\r\n]+$")));
  return true;
}

}  // namespace

TableAccess::TableAccess(int codePage, QString passwordFile)
    : m_passwordFile(std::move(passwordFile)) {
  m_options.codePage = codePage;
}

host::Status TableAccess::readPassword(const QString& tableName) {
  if (!m_passwordFile.isEmpty()) {
    QFile file(m_passwordFile);
    if (!file.open(QIODevice::ReadOnly))
      return host::Status::error(host::Status::Code::NotFound,
                                 QStringLiteral("Cannot read the password file %1: %2")
                                     .arg(m_passwordFile, file.errorString()));
    m_options.password = QString::fromLocal8Bit(file.readLine())
                             .remove(QRegularExpression(QStringLiteral("[\r\n]+$")));
  } else if (!askTerminal(QStringLiteral("Password for %1: ").arg(tableName),
                          &m_options.password)) {
    return host::Status::error(host::Status::Code::Refused,
                               QStringLiteral("%1 is protected by a password: give it with "
                                              "--password-file, or run on a terminal")
                                   .arg(tableName));
  }
  m_havePassword = true;
  return host::Status::ok();
}

host::Result<std::unique_ptr<host::ForeignTable>> TableAccess::open(const QString& path) {
  auto table = host::ForeignTable::open(path, m_options);
  if (table || table.status().code() != host::Status::Code::Refused) return table;
  // Refused: a password is needed, or the one kept fits another table.
  if (m_havePassword && !m_passwordFile.isEmpty()) return table;
  if (host::Status read = readPassword(QFileInfo(path).fileName()); !read) return read;
  return host::ForeignTable::open(path, m_options);
}

int parseCodePage(const QString& word, bool* ok) {
  static const QRegularExpression pattern(QStringLiteral("^(?:cp|windows-|ibm)?(\\d{3,4})$"),
                                          QRegularExpression::CaseInsensitiveOption);
  const auto match = pattern.match(word.trimmed());
  *ok = match.hasMatch();
  return *ok ? match.captured(1).toInt() : 0;
}

QStringList tablesInFolder(const QString& folder) {
  const QDir dir(folder);
  QStringList paths;
  for (const QString& name : dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase)) {
    if (name.endsWith(QStringLiteral(".db"), Qt::CaseInsensitive)) paths << dir.filePath(name);
  }
  return paths;
}

host::Result<QStringList> tablesOfProject(const QString& name) {
  QString directory;
  {
    host::TableCursor projects;
    if (host::Status opened = projects.open(QStringLiteral("PROJLIST.DB")); !opened) return opened;
    if (!projects.locate(QStringLiteral("Project"), name))
      return host::Status::error(host::Status::Code::NotFound,
                                 QStringLiteral("No project is registered as \"%1\" in %2")
                                     .arg(name, QDir::currentPath()));
    directory = projects.field(QStringLiteral("ProjDirectory")).toString();
  }
  host::TableCursor objects;
  if (host::Status opened = objects.open(QStringLiteral("OBJTBL.DB")); !opened) return opened;
  if (host::Status ranged = objects.setRange(name); !ranged) return ranged;
  QStringList paths;
  if (host::Status home = objects.home(); !home) return home;
  while (!objects.eot()) {
    if (objects.field(QStringLiteral("ObjType")).toString() == QLatin1String("Tables"))
      paths << QDir(directory).filePath(objects.field(QStringLiteral("ObjName")).toString());
    if (host::Status next = objects.nextRecord(); !next) return next;
  }
  return paths;
}

bool progressShown() { return isatty(STDERR_FILENO) == 1; }

}  // namespace cli
