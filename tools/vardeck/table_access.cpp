#include "tools/vardeck/table_access.h"

#include <unistd.h>

#include <algorithm>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include "host/export/leftover_files.h"
#include "host/tables/cursor.h"
#include "paradox/code_page_names.h"

namespace cli {

TableAccess::TableAccess(int codePage, QString passwordFile)
    : m_passwords(std::move(passwordFile)) {
  m_options.codePage = codePage;
}

host::Result<std::unique_ptr<host::ForeignTable>> TableAccess::open(const QString& path) {
  m_options.password = m_passwords.password();
  auto table = host::ForeignTable::open(path, m_options);
  if (table || table.status().code() != host::Status::Code::Refused) return table;
  // Refused: a password is needed, or the one kept fits another table.
  if (!m_passwords.canFetch()) return table;
  if (host::Status got = m_passwords.fetch(QFileInfo(path).fileName()); !got) return got;
  m_options.password = m_passwords.password();
  return host::ForeignTable::open(path, m_options);
}

int parseCodePage(const QString& word, bool* ok) {
  const std::optional<int> page = host::paradox::codePageNamed(word);
  *ok = page.has_value();
  return page.value_or(0);
}

QString unknownCodePage(const QString& word) {
  return QStringLiteral("no code page \"%1\"; give %2")
      .arg(word, host::paradox::acceptedCodePageNames());
}

namespace {

bool isTableName(const QString& name) {
  return name.endsWith(QStringLiteral(".db"), Qt::CaseInsensitive) ||
         name.endsWith(QStringLiteral(".dbf"), Qt::CaseInsensitive);
}

}  // namespace

QStringList tablesInFolder(const QString& folder, bool recursive) {
  const QDir dir(folder);
  QStringList paths;
  if (!recursive) {
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase)) {
      if (isTableName(name)) paths << dir.filePath(name);
    }
    return paths;
  }
  QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString path = files.next();
    if (isTableName(files.fileName())) paths << path;
  }
  std::sort(paths.begin(), paths.end(), [](const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
  });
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

bool tellUnreadable(const QString& command, const QString& name,
                    const host::exporting::UnreadableValues& unreadable, QTextStream& err) {
  if (unreadable.count == 0) return false;
  err << command << ": " << name << ": " << unreadable.count
      << (unreadable.count == 1 ? " value" : " values")
      << " could not be read and " << (unreadable.count == 1 ? "is" : "are")
      << " written as NULL\n";
  for (const auto& place : unreadable.named)
    err << "  field " << place.field << ", record " << place.record << ": " << place.reason
        << "\n";
  if (const qint64 more = unreadable.count - unreadable.named.size(); more > 0)
    err << "  and " << more << " more\n";
  return true;
}

void removeLeftovers(const QString& folder, const QString& command, QTextStream& err) {
  for (const QString& path : host::removeLeftovers(folder))
    err << command << ": removed " << path << ", left by a run that stopped\n";
}

}  // namespace cli
