#include "tools/vardeck/migrate/table_rules.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "host/export/exact_text.h"
#include "paradox/code_page.h"
#include "paradox/lookup_table.h"
#include "paradox/validity_file.h"
#include "tools/vardeck/migrate/column_types.h"

namespace migrate {

namespace {

using host::Status;

// Records of an index, and of its table, looked at to tell whether it folds case.
constexpr qint64 kCaseSample = 2000;

bool hasLower(const QString& text) {
  for (QChar c : text) {
    if (c.isLower()) return true;
  }
  return false;
}

// Whether the first records of `source` hold a lower-case letter in `field`.
bool holdsLowerCase(host::ForeignTable& source, int field) {
  const qint64 rows = std::min(source.rowCount(), kCaseSample);
  for (qint64 i = 0; i < rows; ++i) {
    auto row = source.row(i);
    if (row && hasLower((*row)[field].toString())) return true;
  }
  return false;
}

// Runs `sql` in a savepoint: true when kept, false (the server's reason in
// `why`) when the rows break it. A lost connection fails.
host::Result<bool> tryStatement(PgLink& link, const QString& sql, QString* why) {
  if (Status saved = link.run(QStringLiteral("SAVEPOINT rule")); !saved) return saved;
  const Status done = link.run(sql);
  if (done) {
    if (Status released = link.run(QStringLiteral("RELEASE SAVEPOINT rule")); !released)
      return released;
    return true;
  }
  if (done.code() == Status::Code::IoError) return done;
  *why = done.message().section(QStringLiteral(": "), 1);
  if (Status back = link.run(QStringLiteral("ROLLBACK TO SAVEPOINT rule")); !back) return back;
  return false;
}

class RuleWriter {
 public:
  RuleWriter(PgLink& link, QString qualified, TableRules& rules)
      : m_link(link), m_qualified(std::move(qualified)), m_rules(rules) {}

  host::Status add(const QString& what, const QString& sql) {
    QString why;
    auto kept = tryStatement(m_link, sql, &why);
    if (!kept) return kept.status();
    if (*kept)
      m_rules.kept << what;
    else
      m_rules.notKept << QStringLiteral("%1: %2").arg(what, why);
    return Status::ok();
  }
  host::Status alter(const QString& what, const QString& change) {
    return add(what, QStringLiteral("ALTER TABLE %1 %2").arg(m_qualified, change));
  }

 private:
  PgLink& m_link;
  QString m_qualified;
  TableRules& m_rules;
};

QString fieldList(PgLink& link, const QStringList& names) {
  QStringList quoted;
  for (const QString& name : names) quoted << link.quoted(name);
  return quoted.join(QStringLiteral(", "));
}

host::Status addIdentity(PgLink& link, const QString& qualified, const host::FieldDef& field,
                         qint64 next) {
  return link.run(QStringLiteral("SELECT setval(pg_get_serial_sequence($1, $2), $3, false)"),
                  {qualified.toUtf8(), field.name.toUtf8(), QByteArray::number(next)});
}

host::Status addValidity(PgLink& link, RuleWriter& writer, const QString& tablePath,
                         host::paradox::ParadoxTable& table, TableRules& rules) {
  const host::paradox::CodePage codePage(table.textCodePage());
  auto checks = host::paradox::loadValidityChecks(tablePath, table.header().fields, codePage);
  if (!checks) {
    rules.notKept << QStringLiteral("validity checks: %1").arg(checks.status().message());
    return Status::ok();
  }
  const host::TableDef& def = table.definition();
  host::paradox::LookupTables lookups(QFileInfo(tablePath).absolutePath());
  for (const host::paradox::FieldValidity& rule : checks->fields) {
    if (rule.field < 0 || rule.field >= def.fields.size()) continue;
    const host::FieldDef& field = def.fields[rule.field];
    const QString column = link.quoted(field.name);
    auto literal = [&](const QVariant& value) {
      return QStringLiteral("%1::%2").arg(link.literal(host::exporting::exactText(field, value)),
                                          postgresType(field));
    };
    if (rule.required) {
      if (Status s = writer.alter(QStringLiteral("%1 required").arg(field.name),
                                  QStringLiteral("ALTER COLUMN %1 SET NOT NULL").arg(column));
          !s)
        return s;
    }
    const std::pair<const QVariant*, const char*> bounds[] = {{&rule.minimum, ">="},
                                                              {&rule.maximum, "<="}};
    for (const auto& [bound, op] : bounds) {
      if (!bound->isValid()) continue;
      const QString what =
          QStringLiteral("%1 %2 %3")
              .arg(field.name, QLatin1String(op), host::exporting::exactText(field, *bound));
      if (Status s = writer.alter(what, QStringLiteral("ADD CHECK (%1 %2 %3)")
                                            .arg(column, QLatin1String(op), literal(*bound)));
          !s)
        return s;
    }
    if (rule.defaultValue.isValid()) {
      const QString what =
          QStringLiteral("%1 default %2")
              .arg(field.name, host::exporting::exactText(field, rule.defaultValue));
      if (Status s = writer.alter(what, QStringLiteral("ALTER COLUMN %1 SET DEFAULT %2")
                                            .arg(column, literal(rule.defaultValue)));
          !s)
        return s;
    }
    if (!rule.picture.isEmpty())
      rules.notKept
          << QStringLiteral("%1 picture %2: SQL has no pictures").arg(field.name, rule.picture);
    if (!rule.lookupTable.isEmpty()) {
      auto path = lookups.path(rule.lookupTable);
      if (path)
        rules.lookups << Lookup{field.name, *path};
      else
        rules.notKept << QStringLiteral("%1 lookup %2: %3")
                             .arg(field.name, rule.lookupTable, path.status().message());
    }
  }
  if (checks->holdsIntegrity)
    rules.notKept << QStringLiteral("referential integrity in the .VAL: not read");
  return Status::ok();
}

}  // namespace

QList<SecondaryIndex> secondaryIndexesOf(const QString& tablePath,
                                         host::paradox::ParadoxTable& table, QStringList* unread) {
  const QFileInfo info(tablePath);
  const QRegularExpression indexName(QStringLiteral("^%1\\.X(?:[0-9A-F]{2}|(G)[0-9A-F])$")
                                         .arg(QRegularExpression::escape(info.completeBaseName())),
                                     QRegularExpression::CaseInsensitiveOption);
  const host::TableDef& def = table.definition();
  QList<SecondaryIndex> indexes;
  for (const QString& file : info.dir().entryList(QDir::Files, QDir::Name)) {
    const auto match = indexName.match(file);
    if (!match.hasMatch()) continue;
    // An index's records file is laid out as a table keyed on the index's
    // own fields followed by the table's key.
    auto index = host::paradox::ParadoxTable::open(info.dir().filePath(file));
    if (!index || (*index)->header().keyFields <= def.keyFields) {
      *unread << file;
      continue;
    }
    SecondaryIndex found;
    QList<int> alphas;  // in the index, with the table's field
    bool known = true;
    for (int i = 0; i < (*index)->header().keyFields - def.keyFields; ++i) {
      const int field = def.indexOf((*index)->definition().fields[i].name);
      if (field < 0) {
        known = false;
        break;
      }
      found.fields << def.fields[field].name;
      if (def.fields[field].type == host::FieldType::Alpha) alphas << i << field;
    }
    if (!known) {
      *unread << file;
      continue;
    }
    // Only composite or named indexes (.XGn) may fold case: one holds its
    // text in capitals where the table's has small letters.
    if (match.captured(1).isEmpty() || alphas.isEmpty()) {
      indexes << found;
      continue;
    }
    bool indexLower = false;
    bool tableLower = false;
    for (int a = 0; a < alphas.size(); a += 2) {
      indexLower = indexLower || holdsLowerCase(**index, alphas[a]);
      tableLower = tableLower || holdsLowerCase(table, alphas[a + 1]);
    }
    found.upperCase = !indexLower && tableLower;
    indexes << found;
  }
  return indexes;
}

host::Result<TableRules> addRules(PgLink& link, const QString& qualified, const QString& tablePath,
                                  host::paradox::ParadoxTable& table, qint64 highestAutoIncrement) {
  TableRules rules;
  RuleWriter writer(link, qualified, rules);
  const host::TableDef& def = table.definition();
  for (const host::FieldDef& field : def.fields) {
    if (field.type != host::FieldType::AutoInc) continue;
    // The next number follows both the highest one held and the header's own.
    const qint64 next = std::max<qint64>(highestAutoIncrement, table.header().autoIncrement) + 1;
    if (Status s = addIdentity(link, qualified, field, next); !s) return s;
  }
  if (def.keyFields > 0) {
    QStringList key;
    for (int i = 0; i < def.keyFields; ++i) key << def.fields[i].name;
    if (Status s =
            writer.alter(QStringLiteral("primary key (%1)").arg(key.join(QStringLiteral(", "))),
                         QStringLiteral("ADD PRIMARY KEY (%1)").arg(fieldList(link, key)));
        !s)
      return s;
  }
  QStringList unread;
  for (const SecondaryIndex& index : secondaryIndexesOf(tablePath, table, &unread)) {
    QStringList columns;
    for (const QString& name : index.fields) {
      const bool folded =
          index.upperCase && def.fields[def.indexOf(name)].type == host::FieldType::Alpha;
      columns << (folded ? QStringLiteral("upper(%1)").arg(link.quoted(name)) : link.quoted(name));
    }
    const QString what = QStringLiteral("index on %1%2")
                             .arg(index.fields.join(QStringLiteral(", ")),
                                  index.upperCase ? QStringLiteral(" (case-blind)") : QString());
    if (Status s = writer.add(what, QStringLiteral("CREATE INDEX ON %1 (%2)")
                                        .arg(qualified, columns.join(QStringLiteral(", "))));
        !s)
      return s;
  }
  for (const QString& file : unread)
    rules.notKept << QStringLiteral("index %1: its file could not be read").arg(file);
  if (Status s = addValidity(link, writer, tablePath, table, rules); !s) return s;
  return rules;
}

}  // namespace migrate
