#include "host/tables/paradox/secondary_indexes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "host/tables/paradox/code_page.h"
#include "host/tables/paradox/paradox_format.h"

namespace host::paradox {

namespace {

constexpr qint64 kMostHeaderBytes = 64 * 1024;

// An index file's header is laid out as a table's; only its file type byte
// differs, so it is read as an unkeyed table's. Its fields are the index's
// own, then the table's key, then the block number.
QStringList indexFields(const QString& path, const TableDef& def) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QByteArray bytes = file.read(kMostHeaderBytes);
  if (bytes.size() < 0x80) return {};
  bytes[0x04] = char(kUnkeyedTable);
  auto header = parseHeader(bytes, file.size(), QFileInfo(path).fileName());
  if (!header || header->fields.size() < 2) return {};
  const CodePage codePage(header->codePage ? header->codePage : 1252);
  QStringList names;
  for (const RawField& field : header->fields) names << codePage.decode(field.name);
  names.removeLast();
  for (int k = def.keyFields - 1; k >= 0 && names.size() > 1; --k) {
    if (names.last().compare(def.fields[k].name, Qt::CaseInsensitive) != 0) break;
    names.removeLast();
  }
  for (QString& name : names) {
    const int field = def.indexOf(name);
    if (field < 0) return {};
    name = def.fields[field].name;
  }
  return names;
}

}  // namespace

QList<QStringList> secondaryIndexes(const QString& tablePath, const TableDef& def) {
  const QFileInfo table(tablePath);
  const QRegularExpression indexName(QStringLiteral("^%1\\.X(?:[0-9A-F]{2}|G[0-9A-F])$")
                                         .arg(QRegularExpression::escape(table.completeBaseName())),
                                     QRegularExpression::CaseInsensitiveOption);
  QList<QStringList> indexes;
  const QStringList files = table.dir().entryList(QDir::Files, QDir::Name);
  for (const QString& file : files) {
    if (!indexName.match(file).hasMatch()) continue;
    const QStringList fields = indexFields(table.dir().filePath(file), def);
    if (!fields.isEmpty() && !indexes.contains(fields)) indexes << fields;
  }
  return indexes;
}

}  // namespace host::paradox
