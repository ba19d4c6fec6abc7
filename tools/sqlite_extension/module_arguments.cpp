#include "tools/sqlite_extension/module_arguments.h"

#include <QFile>
#include <QRegularExpression>

namespace vardeck_sql {

namespace {

host::Status invalid(const QString& why) {
  return host::Status::error(host::Status::Code::Invalid, QStringLiteral("paradox: %1").arg(why));
}

QString firstLine(const QByteArray& bytes) {
  QString line = QString::fromLocal8Bit(bytes);
  const qsizetype end = line.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
  return end < 0 ? line : line.left(end);
}

}  // namespace

QString unquoted(const QString& literal) {
  const QString text = literal.trimmed();
  if (text.size() >= 2) {
    const QChar open = text.front();
    const QChar close = open == QLatin1Char('[') ? QLatin1Char(']') : open;
    if ((open == QLatin1Char('\'') || open == QLatin1Char('"') || open == QLatin1Char('`') ||
         open == QLatin1Char('[')) &&
        text.back() == close) {
      QString inner = text.mid(1, text.size() - 2);
      if (open != QLatin1Char('[')) inner.replace(QString(2, open), QString(open));
      return inner;
    }
  }
  return text;
}

host::Result<TableArguments> parseTableArguments(int count, const char* const* arguments) {
  TableArguments parsed;
  if (count < 1) return invalid(QStringLiteral("name the table: USING paradox('path/TABLE.DB')"));
  parsed.path = unquoted(QString::fromUtf8(arguments[0]));
  if (parsed.path.isEmpty()) return invalid(QStringLiteral("the table's path is empty"));
  for (int i = 1; i < count; ++i) {
    const QString argument = QString::fromUtf8(arguments[i]).trimmed();
    const qsizetype equals = argument.indexOf(QLatin1Char('='));
    const QString word = argument.left(equals).trimmed().toLower();
    const QString value = equals < 0 ? QString() : unquoted(argument.mid(equals + 1));
    if (equals < 0 || value.isEmpty())
      return invalid(QStringLiteral("\"%1\" is not encoding=CP or password_file=F").arg(argument));
    if (word == QLatin1String("encoding")) {
      static const QRegularExpression codePage(QStringLiteral("^(?:cp|windows-|ibm)?(\\d{3,4})$"),
                                               QRegularExpression::CaseInsensitiveOption);
      const auto match = codePage.match(value);
      if (!match.hasMatch()) return invalid(QStringLiteral("no code page \"%1\"").arg(value));
      parsed.options.codePage = match.captured(1).toInt();
    } else if (word == QLatin1String("password_file")) {
      QFile file(value);
      if (!file.open(QIODevice::ReadOnly))
        return invalid(
            QStringLiteral("cannot read the password file %1: %2").arg(value, file.errorString()));
      parsed.options.password = firstLine(file.readLine());
    } else {
      return invalid(QStringLiteral("\"%1\" is not encoding=CP or password_file=F").arg(argument));
    }
  }
  return parsed;
}

}  // namespace vardeck_sql
