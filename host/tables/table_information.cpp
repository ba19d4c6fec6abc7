#include "host/tables/table_information.h"

#include <QDir>
#include <QFileInfo>

#include "paradox/code_page.h"
#include "paradox/code_page_names.h"
#include "paradox/language_driver.h"
#include "paradox/paradox_table.h"
#include "paradox/secondary_indexes.h"
#include "paradox/validity_file.h"

namespace host {

namespace {

QString yesNo(bool value) { return value ? QStringLiteral("yes") : QStringLiteral("no"); }

QString validityLine(const QString& path, const Result<paradox::ValidityChecks>& rules) {
  const QFileInfo checks(paradox::validityFilePath(path));
  if (checks.fileName().isEmpty()) return QStringLiteral("none");
  if (!rules) return rules.status().message();
  return QStringLiteral("in %1 (%2 bytes)%3")
      .arg(checks.fileName())
      .arg(checks.size())
      .arg(rules->holdsIntegrity ? QStringLiteral("; its referential integrity is not checked")
                                 : QString());
}

QString fieldLine(const FieldDef& field) {
  QString type = fieldTypeName(field.type);
  if (field.type == FieldType::Alpha || field.type == FieldType::Bytes)
    type += QStringLiteral(" %1").arg(field.width);
  if (field.type == FieldType::Bcd) type += QStringLiteral(" (%1 decimals)").arg(field.width);
  return field.name + QStringLiteral(": ") + type;
}

}  // namespace

InformationLines tableInformation(const ForeignTable& table, const QString& path) {
  const ForeignTableInfo& info = table.info();
  const TableDef& def = table.definition();
  InformationLines lines;
  lines << qMakePair(QStringLiteral("Table"), QFileInfo(path).fileName());
  lines << qMakePair(QStringLiteral("Format"), info.version.isEmpty()
                                                   ? info.format
                                                   : info.format + QLatin1Char(' ') + info.version);
  const auto* paradox = dynamic_cast<const paradox::ParadoxTable*>(&table);
  if (paradox) {
    const paradox::Header& header = paradox->header();
    lines << qMakePair(QStringLiteral("Code page"),
                       info.codePage ? QString::number(info.codePage)
                                     : QStringLiteral("none named; text read as %1")
                                           .arg(paradox::codePageLabel(info.textCodePage)));
    lines << qMakePair(QStringLiteral("Language driver"),
                       paradox::describeLanguageDriver(header.sortOrderName, header.sortOrder));
    lines << qMakePair(QStringLiteral("Block size"), QString::number(header.blockSize));
    lines << qMakePair(QStringLiteral("Records"), QString::number(table.rowCount()));
    lines << qMakePair(QStringLiteral("Blocks"), QString::number(header.fileBlocks));
    lines << qMakePair(QStringLiteral("Autoincrement"), QString::number(header.autoIncrement));
  } else {
    lines << qMakePair(QStringLiteral("Records"), QString::number(table.rowCount()));
  }
  lines << qMakePair(QStringLiteral("Encrypted"), yesNo(info.encrypted));
  if (!info.notice.isEmpty()) lines << qMakePair(QStringLiteral("Notice"), info.notice);
  QStringList key;
  for (int i = 0; i < def.keyFields && i < def.fields.size(); ++i) key << def.fields[i].name;
  lines << qMakePair(QStringLiteral("Key"),
                     key.isEmpty() ? QStringLiteral("none") : key.join(QStringLiteral(", ")));
  Result<paradox::ValidityChecks> rules = paradox::ValidityChecks{};
  if (paradox) {
    const QList<QStringList> indexes = paradox::secondaryIndexes(path, def);
    QStringList shown;
    for (const QStringList& index : indexes) shown << index.join(QStringLiteral(" + "));
    lines << qMakePair(QStringLiteral("Secondary indexes"),
                       shown.isEmpty() ? QStringLiteral("none") : shown.join(QStringLiteral("; ")));
    rules = paradox::loadValidityChecks(path, paradox->header().fields,
                                        paradox::sharedCodePage(paradox->textCodePage()));
    lines << qMakePair(QStringLiteral("Validity checks"), validityLine(path, rules));
  }
  for (int i = 0; i < def.fields.size(); ++i) {
    QString line = fieldLine(def.fields[i]);
    const paradox::FieldValidity* field = rules ? rules->of(i) : nullptr;
    if (field && field->hasRules())
      line += QStringLiteral(" (") + paradox::describeValidity(*field) + QLatin1Char(')');
    lines << qMakePair(QStringLiteral("Field"), line);
  }
  return lines;
}

}  // namespace host
