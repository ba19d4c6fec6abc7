#include "paradox/secondary_indexes.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "paradox/code_page.h"
#include "paradox/paradox_format.h"

namespace host::paradox {

namespace {

// An index's records file is laid out as a table whose key is the index's
// own fields followed by the table's key.
QStringList indexFields(const QString& path, const TableDef& def) {
  auto file = openFileSource(path);
  if (!file) return {};
  auto header = readHeader(**file, QFileInfo(path).fileName());
  if (!header || !isTableLike(header->fileType) || header->keyFields <= def.keyFields) return {};
  const CodePage codePage(header->codePage ? header->codePage : 1252);
  QStringList names;
  for (int i = 0; i < header->keyFields - def.keyFields; ++i) {
    const int field = def.indexOf(codePage.decode(header->fields[i].name));
    if (field < 0) return {};
    names << def.fields[field].name;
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
