#include "tools/sqlite_extension/secondary_index.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "paradox/paradox_table.h"

namespace vardeck_sql {

namespace {

using host::paradox::RawField;

bool sameField(const RawField& a, const RawField& b) {
  return a.type == b.type && a.size == b.size;
}

}  // namespace

std::optional<SecondaryIndex> searchableIndex(const QString& indexPath,
                                              host::paradox::ParadoxTable& index,
                                              host::paradox::ParadoxTable& table,
                                              const KeyShape& shape) {
  const auto& ih = index.header();
  const auto& th = table.header();
  const int keyFields = shape.def.keyFields;
  const int indexed = ih.keyFields - keyFields;
  // An index kept only when it is used may lag behind the table.
  const bool maintained = ih.fileType == host::paradox::kIncrementingSecondaryData ||
                          ih.fileType == host::paradox::kIncrementingCompositeData;
  if (!maintained || indexed < 1 || ih.fields.size() < ih.keyFields ||
      index.rowCount() != table.rowCount())
    return std::nullopt;
  const int field = shape.def.indexOf(index.definition().fields[0].name);
  if (field < 0 || !sameField(ih.fields[0], th.fields[field])) return std::nullopt;
  SecondaryIndex found{indexPath, field, ih.fields[0].size, 0, 0};
  for (int i = 0; i < indexed; ++i) found.keyOffset += ih.fields[i].size;
  for (int k = 0; k < keyFields; ++k) {
    if (!sameField(ih.fields[indexed + k], th.fields[k])) return std::nullopt;
    found.keySize += th.fields[k].size;
  }
  if (shape.def.fields[field].type == host::FieldType::Alpha) {
    const bool composite =
        QFileInfo(indexPath).suffix().startsWith(QLatin1String("XG"), Qt::CaseInsensitive);
    if (composite || !shape.asciiOrder || !sortsAsAscii(ih, indexPath)) return std::nullopt;
  } else if (!bytesSortAsValues(shape.def.fields[field].type, false)) {
    return std::nullopt;
  }
  return found;
}

QList<SecondaryIndex> searchableSecondaries(const QString& path, host::paradox::ParadoxTable& table,
                                            const KeyShape& shape,
                                            const host::ForeignOpenOptions& options) {
  QList<SecondaryIndex> indexes;
  if (shape.def.keyFields == 0 || shape.searchable < shape.def.keyFields) return indexes;
  const QFileInfo info(path);
  const QRegularExpression indexName(QStringLiteral("^%1\\.X(?:[0-9A-F]{2}|G[0-9A-F])$")
                                         .arg(QRegularExpression::escape(info.completeBaseName())),
                                     QRegularExpression::CaseInsensitiveOption);
  const QStringList files = info.dir().entryList(QDir::Files, QDir::Name);
  for (const QString& file : files) {
    if (!indexName.match(file).hasMatch()) continue;
    const QString indexPath = info.dir().filePath(file);
    auto opened = host::paradox::ParadoxTable::open(indexPath, options);
    if (!opened) continue;
    if (auto index = searchableIndex(indexPath, **opened, table, shape)) indexes << *index;
  }
  return indexes;
}

}  // namespace vardeck_sql
