#include "host/files/file_list.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>

#include "host/files/directory_reader.h"
#include "host/tables/cursor.h"
#include "host/tables/shared_connection.h"
#include "host/tables/sqlite_statement.h"
#include "host/tables/table_files.h"
#include "paradox/field_storage.h"

namespace host {

namespace {

// DOS wildcards over UTF-16 units, case-insensitive; iterative with one
// backtrack point, so no pattern costs more than |pattern| x |name|.
bool wildcardMatch(const QString& pattern, const QString& name) {
  qsizetype p = 0, n = 0, starP = -1, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == QLatin1Char('?') ||
                                      pattern[p].toCaseFolded() == name[n].toCaseFolded())) {
      ++p;
      ++n;
    } else if (starP >= 0) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == QLatin1Char('*')) ++p;
  return p == pattern.size();
}

// A modification time in the stored forms of Date and Time fields
// (field_storage.h), in local time, without a QDateTime or a format string
// per file: the digits are written straight into the text.
struct StoredModified {
  char date[32];  // room for any year printf can write
  int dateSize = 0;
  char time[12];

  QString dateText() const { return QString::fromLatin1(date, dateSize); }
  QString timeText() const { return QString::fromLatin1(time, sizeof time); }
};

// Writes `value` (0 <= value < 10^digits) as exactly `digits` digits.
void putDigits(char* out, int value, int digits) {
  for (int i = digits - 1; i >= 0; --i, value /= 10) out[i] = char('0' + value % 10);
}

StoredModified storedModified(const timespec& when) {
  tm local{};
  localtime_r(&when.tv_sec, &local);
  const int year = local.tm_year + 1900;
  const int milliseconds = int(when.tv_nsec / 1000000);
  StoredModified stored;
  char* time = stored.time;
  putDigits(time, local.tm_hour, 2);
  time[2] = ':';
  putDigits(time + 3, local.tm_min, 2);
  time[5] = ':';
  putDigits(time + 6, local.tm_sec, 2);
  time[8] = '.';
  putDigits(time + 9, milliseconds, 3);
  if (year < 0 || year > 9999) {
    // Beyond four digits, as printf writes it.
    stored.dateSize = std::snprintf(stored.date, sizeof stored.date, "%04d-%02d-%02d", year,
                                    local.tm_mon + 1, local.tm_mday);
    return stored;
  }
  char* date = stored.date;
  putDigits(date, year, 4);
  date[4] = '-';
  putDigits(date + 5, local.tm_mon + 1, 2);
  date[7] = '-';
  putDigits(date + 8, local.tm_mday, 2);
  stored.dateSize = 10;
  return stored;
}

}  // namespace

bool matchesEveryName(const QString& pattern) {
  return pattern == QLatin1String("*.*") || pattern == QLatin1String("*");
}

bool matchesFilePattern(const QString& pattern, const QString& name) {
  if (name.isEmpty()) return false;
  // The builder's usual pattern, without a match per character of every name.
  if (matchesEveryName(pattern)) return true;
  // "x.*" also matches "x" with no dot at all, as DOS has it: "*.*" is every name.
  if (pattern.endsWith(QLatin1String(".*")) && !name.contains(QLatin1Char('.')) &&
      wildcardMatch(pattern.left(pattern.size() - 2), name)) {
    return true;
  }
  return wildcardMatch(pattern, name);
}

namespace {

// One listed file: its name as text and as the file system's bytes (the
// text's UTF-8, checked), its size and its stored modification time.
struct ListedFile {
  const QString& name;
  QByteArrayView nameBytes;
  qint64 size;
  const StoredModified& modified;

  QVariantList stored() const { return {name, size, modified.dateText(), modified.timeText()}; }
};

using Sink = std::function<Status(const ListedFile& file)>;

// Lists the matching regular files of `dirInfo` into `append`, straight from
// the directory: no list held in memory, names tested before anything else,
// and one stat per matching name, made on a thread of their own while the
// rows found so far are stored. `skip` is a file never listed (the new
// table itself, which may be written into the very directory being listed).
Status listInto(const QFileInfo& dirInfo, const QString& directory, const QString& namePattern,
                const QString& skip, QStringList* unreadable, const Sink& append) {
  auto reader = DirectoryReader::start(dirInfo.absoluteFilePath(), directory, namePattern, skip);
  if (!reader) return reader.status();
  for (auto batch = (*reader)->next(); !batch.empty(); batch = (*reader)->next()) {
    for (const FoundFile& file : batch) {
      const QString name = file.text();
      const StoredModified modified = storedModified(file.modified);
      const Status added = append({name, file.nameBytes, file.size, modified});
      if (!added) return added;
    }
  }
  if (unreadable) *unreadable << (*reader)->unreadable();
  return Status::ok();
}

bool isFileListing(const TableDef& def) {
  const TableDef listing = fileListDefinition(def.name);
  if (def.fields.size() != listing.fields.size()) return false;
  for (int i = 0; i < def.fields.size(); ++i) {
    if (def.fields[i].name.compare(listing.fields[i].name, Qt::CaseInsensitive) != 0 ||
        def.fields[i].type != listing.fields[i].type ||
        def.fields[i].width < listing.fields[i].width) {
      return false;
    }
  }
  return true;
}

// Within an open transaction the table cannot be replaced: its rows are
// replaced instead, under the transaction's lock, so another process's
// listing cannot come between this listing and its reading.
Status listWithinTransaction(const QFileInfo& dirInfo, const QString& directory,
                             const QString& namePattern, const QString& target,
                             QStringList* unreadable) {
  SharedConnection& connection = SharedConnection::instance();
  auto table = connection.attach(target);
  if (!table) return table.status();
  const TableDef& def = (*table)->definition();
  if (!isFileListing(def)) {
    return Status::error(Status::Code::Damaged,
                         QStringLiteral("%1 is not a file listing").arg(def.name));
  }
  const QString name = (*table)->qualifiedName();
  if (Status checked = (*table)->checkBeforeWrite(); !checked) return checked;
  if (Status s = sql::exec(connection.db(), QStringLiteral("DELETE FROM ") + name); !s) return s;
  (*table)->noteWrite();
  QStringList columns;
  for (const FieldDef& field : def.fields) columns << sql::quoteName(field.name);
  auto insert = sql::Statement::prepare(connection.db(),
                                        QStringLiteral("INSERT INTO %1 (%2) VALUES (?, ?, ?, ?)")
                                            .arg(name, columns.join(QStringLiteral(", "))));
  if (!insert) return insert.status();
  return listInto(dirInfo, directory, namePattern, target, unreadable, [&](const ListedFile& file) {
    // Only Name can be too wide: the other fields are numbers, dates and times.
    if (Status width = storage::checkWidth(def.fields[0], file.name); !width) {
      return Status::error(
          width.code(),
          QStringLiteral("Cannot write a row to %1: %2").arg(def.name, width.message()));
    }
    // The values stay in `file` until the guard resets the statement.
    sql::ResetGuard guard(*insert);
    for (const Status& bound :
         {insert->bindTextInPlace(1, file.nameBytes), insert->bindInt(2, file.size),
          insert->bindTextInPlace(3, QByteArrayView(file.modified.date, file.modified.dateSize)),
          insert->bindTextInPlace(4,
                                  QByteArrayView(file.modified.time, sizeof file.modified.time))}) {
      if (!bound) return bound;
    }
    const int rc = insert->step();
    if (rc != SQLITE_DONE) {
      return sql::failure(connection.db(), QStringLiteral("Cannot write a row to %1").arg(def.name),
                          rc);
    }
    return Status::ok();
  });
}

}  // namespace

TableDef fileListDefinition(const QString& tableName) {
  return {tableName,
          {{QStringLiteral("Name"), FieldType::Alpha, 255},
           {QStringLiteral("Size"), FieldType::Long, 0},
           {QStringLiteral("Date"), FieldType::Date, 0},
           {QStringLiteral("Time"), FieldType::Time, 0}},
          0};
}

Status prepareFileListing(const QString& tableName) {
  const QString target = tablePathFor(tableName);
  TableCursor listing;
  const Status opened = listing.open(tableName);
  if (opened && isFileListing(listing.definition())) return Status::ok();
  (void)listing.close();  // only looked at: nothing to post
  const TableDef def = fileListDefinition(QFileInfo(target).fileName());
  auto file = NewTableFile::start(target, def);
  if (!file) return file.status();
  if (opened.code() == Status::Code::NotFound) {
    const Status made = (*file)->finish(NewTableFile::Replace::Never);
    return made.code() == Status::Code::Invalid ? Status::ok() : made;  // made meanwhile
  }
  return SharedConnection::instance().replaceFile(
      target, [&] { return (*file)->finish(NewTableFile::Replace::Always); });
}

Status enumFileList(const QString& pattern, const QString& tableName, QStringList* unreadable) {
  const qsizetype slash = pattern.lastIndexOf(QLatin1Char('/'));
  const QString directory = slash < 0 ? QStringLiteral(".") : pattern.left(slash + 1);
  const QString namePattern = slash < 0 ? pattern : pattern.mid(slash + 1);
  const QFileInfo dirInfo(QDir::current(), directory);
  if (!dirInfo.isDir()) {
    return Status::error(Status::Code::NotFound,
                         QStringLiteral("The directory %1 does not exist").arg(directory));
  }
  if (!dirInfo.isReadable()) {
    return Status::error(Status::Code::IoError,
                         QStringLiteral("The directory %1 cannot be read").arg(directory));
  }
  const QString target = tablePathFor(tableName);
  if (SharedConnection::instance().inTransaction()) {
    return listWithinTransaction(dirInfo, directory, namePattern, target, unreadable);
  }
  const TableDef def = fileListDefinition(QFileInfo(target).fileName());
  auto file = NewTableFile::start(target, def);
  if (!file) return file.status();
  const Status listed =
      listInto(dirInfo, directory, namePattern, (*file)->temporaryPath(), unreadable,
               [&](const ListedFile& row) { return (*file)->appendStored(row.stored()); });
  if (!listed) return listed;
  return SharedConnection::instance().replaceFile(
      target, [&] { return (*file)->finish(NewTableFile::Replace::Always); });
}

}  // namespace host
