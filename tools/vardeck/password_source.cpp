#include "tools/vardeck/password_source.h"

#include <termios.h>
#include <unistd.h>

#include <QFile>
#include <QRegularExpression>
#include <cstdio>

namespace cli {

namespace {

QString withoutLineEnd(const QString& line) {
  static const QRegularExpression end(QStringLiteral("[\r\n]+$"));
  return QString(line).remove(end);
}

// A line read from the terminal with its echo off; false when standard input
// is not a terminal (a script, a pipe, cron), which must not wait on one.
bool askTerminal(const QString& prompt, QString* answer) {
  if (isatty(STDIN_FILENO) != 1) return false;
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
  *answer = withoutLineEnd(QString::fromLocal8Bit(line));
  return true;
}

}  // namespace

PasswordSource::PasswordSource(QString passwordFile) : m_file(std::move(passwordFile)) {}

host::Status PasswordSource::fetch(const QString& tableName) {
  if (!m_file.isEmpty()) {
    QFile file(m_file);
    if (!file.open(QIODevice::ReadOnly))
      return host::Status::error(
          host::Status::Code::NotFound,
          QStringLiteral("Cannot read the password file %1: %2").arg(m_file, file.errorString()));
    m_password = withoutLineEnd(QString::fromLocal8Bit(file.readLine()));
  } else if (!askTerminal(QStringLiteral("Password for %1: ").arg(tableName), &m_password)) {
    return host::Status::error(host::Status::Code::Refused,
                               QStringLiteral("%1 is protected by a password: give it with "
                                              "--password-file, or run on a terminal")
                                   .arg(tableName));
  }
  m_fetched = true;
  return host::Status::ok();
}

}  // namespace cli
