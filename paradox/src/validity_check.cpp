#include "paradox/validity_check.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <deque>
#include <optional>

#include "paradox/code_page.h"
#include "paradox/field_storage.h"
#include "paradox/paradox_table.h"
#include "paradox/sort_key.h"
#include "paradox/src/picture.h"
#include "paradox/value_text.h"

namespace host::paradox {

namespace {

Status refused(const QString& field, const QString& rule) {
  return Status::error(Status::Code::Refused, field + QStringLiteral(": ") + rule);
}

QString shownTime(const QTime& time) {
  return QLocale::system().toString(time, timeFormat(QLocale::system()));
}

// The texts a picture is matched against. Paradox matched a picture against
// the characters typed into the field, so a value typed as text is matched
// as typed (`typed`, the text a cell was typed as, or the value itself when
// it is text, without blanks around it but for Alpha). Any other value (one
// picked in a date editor, a default, one brought from a lookup table) is
// matched as the table window shows it: dates in the system's short date
// format, times in its time format with seconds, a timestamp as the two
// with a space between, numbers in plain decimals without group
// separators, money to two decimals, whole numbers and BCD as their digits;
// and, as the window takes typing in either, in ISO 8601 and with a decimal
// point too. Empty for the types no picture is tried on (logicals, memos,
// bytes, autoincrements, which are never typed).
QStringList pictureTexts(FieldType type, const QVariant& value, const QString& typed) {
  if (!typed.isEmpty()) return {typed};
  if (value.typeId() == QMetaType::QString) {
    switch (type) {
      case FieldType::Alpha:
        return {value.toString()};
      case FieldType::Short:
      case FieldType::Long:
      case FieldType::Number:
      case FieldType::Money:
      case FieldType::Bcd:
      case FieldType::Date:
      case FieldType::Time:
      case FieldType::Timestamp:
        return {value.toString().trimmed()};
      default:
        return {};
    }
  }
  QLocale plain = QLocale::system();
  plain.setNumberOptions(QLocale::OmitGroupSeparator);
  QStringList texts;
  switch (type) {
    case FieldType::Short:
    case FieldType::Long:
      texts << QString::number(value.toLongLong());
      break;
    case FieldType::Number:
      texts << plain.toString(value.toDouble(), 'g', 15)
            << QString::number(value.toDouble(), 'g', 15);
      break;
    case FieldType::Money:
      texts << plain.toString(value.toDouble(), 'f', 2)
            << QString::number(value.toDouble(), 'f', 2);
      break;
    case FieldType::Bcd:
      texts << value.toString();
      break;
    case FieldType::Date:
      texts << QLocale::system().toString(value.toDate(), QLocale::ShortFormat)
            << value.toDate().toString(Qt::ISODate);
      break;
    case FieldType::Time:
      texts << shownTime(value.toTime()) << value.toTime().toString(Qt::ISODate);
      break;
    case FieldType::Timestamp: {
      const QDateTime when = value.toDateTime();
      texts << QLocale::system().toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                   shownTime(when.time())
            << when.toString(Qt::ISODate);
      break;
    }
    default:
      break;
  }
  texts.removeDuplicates();
  return texts;
}

// `text`, as a picture made it, read by the rules the field's type is typed
// by; a timestamp may be a date and a time of day with a space between.
Result<QVariant> typedValue(const FieldDef& field, const QString& text) {
  auto stored = storage::toStored(field, text);
  if (!stored && field.type == FieldType::Timestamp) {
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() >= 2) {
      const FieldDef dateField{field.name, FieldType::Date, 0};
      const FieldDef timeField{field.name, FieldType::Time, 0};
      auto date = storage::toStored(dateField, parts.first());
      auto time = storage::toStored(timeField, parts.mid(1).join(QLatin1Char(' ')));
      if (date && time)
        return QVariant(QDateTime(storage::fromStored(dateField, *date).toDate(),
                                  storage::fromStored(timeField, *time).toTime()));
    }
  }
  if (!stored) return stored.status();
  return storage::fromStored(field, *stored);
}

// Applies the picture of `rules` to `value` in place: an Alpha value takes
// what the picture makes of it; any other value what the picture makes of
// the first of its texts that fits, read by its type's rules, unless the
// picture left that text as it was.
Status applyFieldPicture(const FieldValidity& rules, const FieldDef& field, QVariant& value,
                         const QString& typed) {
  const QStringList texts = pictureTexts(field.type, value, typed);
  if (rules.picture.isEmpty() || texts.isEmpty()) return Status::ok();
  QString text;
  std::optional<QString> made;
  for (const QString& candidate : texts) {
    auto fits = applyPicture(rules.picture, candidate);
    if (!fits) return refused(field.name, fits.status().message());
    text = candidate;
    made = *fits;
    if (made) break;
  }
  if (!made)
    return refused(
        field.name,
        QStringLiteral("\"%1\" does not fit the picture %2.").arg(texts.first(), rules.picture));
  if (field.type == FieldType::Alpha) {
    value = *made;
    return Status::ok();
  }
  if (*made == text && value.typeId() != QMetaType::QString) return Status::ok();
  auto read = typedValue(field, *made);
  if (!read) {
    const QString why = read.status().message();
    return refused(field.name, *made == text
                                   ? why + QStringLiteral(".")
                                   : QStringLiteral("%1 (the picture %2 made it of \"%3\").")
                                         .arg(why, rules.picture, text));
  }
  value = *read;
  return Status::ok();
}

// The fields of the edited table that `row`, from a lookup table that fills
// all corresponding fields, brings values to: those named as one of its
// fields after the first, of the same type (any case of the name). Answers
// the fields filled.
QList<int> fillFromLookup(const LookupRow& row, const TableDef& def, int looked,
                          QVariantList& values, QStringList& typed) {
  QList<int> filled;
  for (int i = 1; i < row.fields.size() && i < row.values.size(); ++i) {
    for (int f = 0; f < def.fields.size() && f < values.size(); ++f) {
      if (f == looked || def.fields[f].type != row.fields[i].type ||
          def.fields[f].name.compare(row.fields[i].name, Qt::CaseInsensitive) != 0)
        continue;
      values[f] = row.values[i];
      if (f < typed.size()) typed[f].clear();
      filled << f;
      break;
    }
  }
  return filled;
}

// Applies `rules` to the field `field` of `values` in place. `filled`
// receives the fields a lookup table filled in, when it may fill them.
Status checkField(const FieldValidity& rules, const TableDef& def, LookupTables& lookups,
                  bool inserting, QVariantList& values, QStringList& typed, bool mayFill,
                  QList<int>& filled) {
  const FieldDef& field = def.fields[rules.field];
  QVariant& value = values[rules.field];
  if (inserting && isBlank(value) && rules.defaultValue.isValid()) value = rules.defaultValue;
  if (isBlank(value)) {
    // An autoincrement left blank is given its number by the post.
    return rules.required && field.type != FieldType::AutoInc
               ? refused(field.name, QStringLiteral("a value is required."))
               : Status::ok();
  }
  if (Status s = applyFieldPicture(rules, field, value, typed.value(rules.field)); !s) return s;
  if (rules.minimum.isValid() && compareForSort(field.type, value, rules.minimum) < 0)
    return refused(field.name,
                   QStringLiteral("%1 is less than the minimum, %2.")
                       .arg(validityValueText(value), validityValueText(rules.minimum)));
  if (rules.maximum.isValid() && compareForSort(field.type, value, rules.maximum) > 0)
    return refused(field.name,
                   QStringLiteral("%1 is more than the maximum, %2.")
                       .arg(validityValueText(value), validityValueText(rules.maximum)));
  if (!rules.lookupTable.isEmpty()) {
    auto found = lookups.find(rules.lookupTable, value);
    if (!found) return refused(field.name, found.status().message());
    if (!*found)
      return refused(field.name, QStringLiteral("%1 is not in the lookup table %2.")
                                     .arg(validityValueText(value), rules.lookupTable));
    if (rules.lookupFillsAll && mayFill)
      filled = fillFromLookup(**found, def, rules.field, values, typed);
  }
  return Status::ok();
}

}  // namespace

Result<QVariantList> checkValidity(const ValidityChecks& checks, const TableDef& def,
                                   LookupTables& lookups, QVariantList values,
                                   const QVariantList& before, QStringList typed) {
  const bool inserting = before.isEmpty();
  auto usable = [&](const FieldValidity& rules) {
    return rules.field >= 0 && rules.field < def.fields.size() && rules.field < values.size();
  };
  std::deque<const FieldValidity*> due;
  for (const FieldValidity& rules : checks.fields) {
    if (usable(rules) && (inserting || values[rules.field] != before.value(rules.field)))
      due.push_back(&rules);
  }
  // A field a lookup table fills is checked again by its own rules; each
  // lookup fills once, so the work stays bounded by the number of rules.
  QList<int> filledBy;
  while (!due.empty()) {
    const FieldValidity& rules = *due.front();
    due.pop_front();
    QList<int> filled;
    const bool mayFill = !filledBy.contains(rules.field);
    if (Status s = checkField(rules, def, lookups, inserting, values, typed, mayFill, filled); !s)
      return s;
    if (filled.isEmpty()) continue;
    filledBy << rules.field;
    for (const int f : filled) {
      if (const FieldValidity* own = checks.of(f); own && usable(*own)) due.push_back(own);
    }
  }
  return values;
}

Result<QVariantList> checkValidity(const ValidityChecks& checks, const TableDef& def,
                                   const QString& folder, QVariantList values,
                                   const QVariantList& before) {
  LookupTables lookups(folder);
  return checkValidity(checks, def, lookups, std::move(values), before);
}

Result<QVariantList> checkValidity(const QString& path, const ForeignOpenOptions& options,
                                   const QVariantList& values, const QVariantList& before,
                                   LookupTables* lookups, const QStringList& typed) {
  KeptValidityChecks kept(path);
  if (lookups) return kept.check(options, values, before, *lookups, typed);
  LookupTables own(QFileInfo(path).absolutePath());
  return kept.check(options, values, before, own, typed);
}

QString typedAsPictured(const QString& path, const ForeignOpenOptions& options, int field,
                        const QString& text) {
  return KeptValidityChecks(path).typedAsPictured(options, field, text);
}

namespace {

// What a change of the table or its .VAL changes, and the password the
// table was read with.
QString stampOf(const QString& path, const QString& valPath, const ForeignOpenOptions& options) {
  QString stamp = options.password + QLatin1Char('\n') + QString::number(options.codePage);
  for (const QString& file : {path, valPath}) {
    const QFileInfo info(file);
    stamp += QStringLiteral("\n%1 %2 %3")
                 .arg(file)
                 .arg(info.size())
                 .arg(info.lastModified().toMSecsSinceEpoch());
  }
  return stamp;
}

}  // namespace

struct KeptValidityChecks::Kept {
  QString stamp;
  ValidityChecks checks;
  TableDef def;
};

KeptValidityChecks::KeptValidityChecks(QString path) : m_path(std::move(path)) {}

KeptValidityChecks::~KeptValidityChecks() = default;

Result<const KeptValidityChecks::Kept*> KeptValidityChecks::current(
    const ForeignOpenOptions& options) {
  const QString valPath = validityFilePath(m_path);
  if (valPath.isEmpty()) {
    m_kept.reset();
    return static_cast<const Kept*>(nullptr);
  }
  const QString stamp = stampOf(m_path, valPath, options);
  if (m_kept && m_kept->stamp == stamp) return static_cast<const Kept*>(m_kept.get());
  m_kept.reset();
  auto table = ParadoxTable::open(m_path, options);
  if (!table) return table.status();
  auto checks = loadValidityChecks(m_path, (*table)->header().fields,
                                   sharedCodePage((*table)->textCodePage()));
  if (!checks)
    return Status::error(checks.status().code(),
                         checks.status().message() +
                             QStringLiteral(" The record cannot be checked against the rules "
                                            "the table declares, so it was not posted."));
  m_kept = std::make_unique<Kept>(Kept{stamp, std::move(*checks), (*table)->definition()});
  return static_cast<const Kept*>(m_kept.get());
}

Result<QVariantList> KeptValidityChecks::check(const ForeignOpenOptions& options,
                                               const QVariantList& values,
                                               const QVariantList& before, LookupTables& lookups,
                                               const QStringList& typed) {
  auto kept = current(options);
  if (!kept) return kept.status();
  if (!*kept) return values;
  return checkValidity((*kept)->checks, (*kept)->def, lookups, values, before, typed);
}

QString KeptValidityChecks::typedAsPictured(const ForeignOpenOptions& options, int field,
                                            const QString& text) {
  // A .VAL that cannot be read leaves the text as typed; the post says why.
  auto kept = current(options);
  const FieldValidity* rules = kept && *kept ? (*kept)->checks.of(field) : nullptr;
  if (!rules || rules->picture.isEmpty()) return text;
  auto made = applyPicture(rules->picture, text.trimmed());
  return made && *made ? **made : text;
}

}  // namespace host::paradox
