#include "host/tables/paradox/validity_check.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "host/tables/paradox/code_page.h"
#include "host/tables/paradox/companion_file.h"
#include "host/tables/paradox/paradox_table.h"
#include "host/tables/paradox/picture.h"
#include "host/tables/view/view_rows.h"

namespace host::paradox {

namespace {

bool isBlank(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return true;
  return (value.typeId() == QMetaType::QString && value.toString().isEmpty()) ||
         (value.typeId() == QMetaType::QByteArray && value.toByteArray().isEmpty());
}

Status refused(const QString& field, const QString& rule) {
  return Status::error(Status::Code::Refused, field + QStringLiteral(": ") + rule);
}

// The lookup table a .VAL names, in the table's folder: a path it may carry
// is the one the checks were made on, not this machine's. Found as the
// table's own companions are, by the few names it can have, not by listing
// the folder at every post.
QString lookupPath(const QString& folder, const QString& named) {
  QString name = named.section(QRegularExpression(QStringLiteral("[\\\\/:]")), -1);
  if (!name.contains(QLatin1Char('.'))) name += QStringLiteral(".DB");
  const QFileInfo file(QDir(folder).filePath(name));
  return companionFile(file.filePath(), file.suffix());
}

// Whether `value` is in the first field of the lookup table. Rows are read
// one at a time, so memory stays that of the reader's few blocks.
Result<bool> inLookupTable(const QString& folder, const QString& named, const QVariant& value) {
  const QString path = lookupPath(folder, named);
  if (path.isEmpty())
    return Status::error(
        Status::Code::NotFound,
        QStringLiteral("its lookup table %1 is not in the table's folder.").arg(named));
  auto table = ParadoxTable::open(path);
  if (!table)
    return Status::error(table.status().code(),
                         QStringLiteral("its lookup table %1 cannot be read: %2")
                             .arg(named, table.status().message()));
  const FieldType type = (*table)->definition().fields.value(0).type;
  for (qint64 i = 0; i < (*table)->rowCount(); ++i) {
    auto row = (*table)->row(i);
    if (!row)
      return Status::error(row.status().code(),
                           QStringLiteral("its lookup table %1 cannot be read: %2")
                               .arg(named, row.status().message()));
    if (!row->isEmpty() && !isBlank(row->first()) && compareForSort(type, row->first(), value) == 0)
      return true;
  }
  return false;
}

// The text a picture is matched against: an Alpha value, a whole number's
// digits, a BCD value as typed; null for the types whose text depends on the
// display (dates, times, floating numbers), which pictures are not tried on.
QString pictureText(FieldType type, const QVariant& value) {
  switch (type) {
    case FieldType::Alpha:
    case FieldType::Bcd:
      return value.toString();
    case FieldType::Short:
    case FieldType::Long: {
      bool ok = false;
      const qlonglong number = value.toLongLong(&ok);
      return ok ? QString::number(number) : QString();
    }
    default:
      return QString();
  }
}

// Applies `rules` to `value`, the field `field`'s, in place.
Status checkField(const FieldValidity& rules, const FieldDef& field, const QString& folder,
                  bool inserting, QVariant& value) {
  if (inserting && isBlank(value) && rules.defaultValue.isValid()) value = rules.defaultValue;
  if (isBlank(value)) {
    // An autoincrement left blank is given its number by the post.
    return rules.required && field.type != FieldType::AutoInc
               ? refused(field.name, QStringLiteral("a value is required."))
               : Status::ok();
  }
  if (const QString text = pictureText(field.type, value);
      !rules.picture.isEmpty() && !text.isNull()) {
    auto made = applyPicture(rules.picture, text);
    if (!made) return refused(field.name, made.status().message());
    // A number cannot hold what a picture would add to its digits.
    if (!*made || (field.type != FieldType::Alpha && **made != text))
      return refused(
          field.name,
          QStringLiteral("\"%1\" does not fit the picture %2.").arg(text, rules.picture));
    if (field.type == FieldType::Alpha) value = **made;
  }
  if (rules.minimum.isValid() && compareForSort(field.type, value, rules.minimum) < 0)
    return refused(field.name,
                   QStringLiteral("%1 is less than the minimum, %2.")
                       .arg(validityValueText(value), validityValueText(rules.minimum)));
  if (rules.maximum.isValid() && compareForSort(field.type, value, rules.maximum) > 0)
    return refused(field.name,
                   QStringLiteral("%1 is more than the maximum, %2.")
                       .arg(validityValueText(value), validityValueText(rules.maximum)));
  if (!rules.lookupTable.isEmpty()) {
    auto found = inLookupTable(folder, rules.lookupTable, value);
    if (!found) return refused(field.name, found.status().message());
    if (!*found)
      return refused(field.name, QStringLiteral("%1 is not in the lookup table %2.")
                                     .arg(validityValueText(value), rules.lookupTable));
  }
  return Status::ok();
}

}  // namespace

Result<QVariantList> checkValidity(const ValidityChecks& checks, const TableDef& def,
                                   const QString& folder, QVariantList values,
                                   const QVariantList& before) {
  const bool inserting = before.isEmpty();
  for (const FieldValidity& rules : checks.fields) {
    if (rules.field < 0 || rules.field >= def.fields.size() || rules.field >= values.size())
      continue;
    QVariant& value = values[rules.field];
    if (!inserting && value == before.value(rules.field)) continue;
    if (Status s = checkField(rules, def.fields[rules.field], folder, inserting, value); !s)
      return s;
  }
  return values;
}

Result<QVariantList> checkValidity(const QString& path, const ForeignOpenOptions& options,
                                   const QVariantList& values, const QVariantList& before) {
  if (validityFilePath(path).isEmpty()) return values;
  auto table = ParadoxTable::open(path, options);
  if (!table) return table.status();
  auto checks =
      loadValidityChecks(path, (*table)->header().fields, sharedCodePage((*table)->textCodePage()));
  if (!checks)
    return Status::error(checks.status().code(),
                         checks.status().message() +
                             QStringLiteral(" The record cannot be checked against the rules "
                                            "the table declares, so it was not posted."));
  return checkValidity(*checks, (*table)->definition(), QFileInfo(path).absolutePath(), values,
                       before);
}

}  // namespace host::paradox
