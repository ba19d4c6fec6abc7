#include "tools/vardeck/migrate/lookup_keys.h"

#include <QFileInfo>
#include <QHash>

#include "paradox/code_page.h"
#include "paradox/lookup_table.h"
#include "paradox/paradox_table.h"
#include "paradox/validity_file.h"
#include "tools/vardeck/migrate/table_mover.h"

namespace migrate {

using host::Status;
using Kind = TableOutcome::Kind;

void addLookupKeys(PgLink& link, const FolderPlan& plan, const EstateOptions& options,
                   FolderOutcome& outcome) {
  host::ForeignOpenOptions openOptions;
  openOptions.password = options.password;
  openOptions.codePage = options.codePage;
  QHash<QString, QString> onServer;  // file path -> table name
  for (int i = 0; i < plan.tables.size(); ++i) {
    const Kind kind = outcome.tables[i].kind;
    if (kind == Kind::Moved || kind == Kind::Unchanged)
      onServer.insert(QFileInfo(plan.tables[i]).absoluteFilePath(),
                      QFileInfo(plan.tables[i]).completeBaseName());
  }
  for (int i = 0; i < plan.tables.size(); ++i) {
    TableOutcome& table = outcome.tables[i];
    if (!onServer.contains(QFileInfo(plan.tables[i]).absoluteFilePath())) continue;
    auto source = host::paradox::ParadoxTable::open(plan.tables[i], openOptions);
    if (!source) continue;  // was read a moment ago; a change is seen by the next run
    const host::paradox::CodePage codePage((*source)->textCodePage());
    auto checks =
        host::paradox::loadValidityChecks(plan.tables[i], (*source)->header().fields, codePage);
    if (!checks) continue;  // the table's own report already names why
    const QString from =
        qualifiedName(link, plan.schema, QFileInfo(plan.tables[i]).completeBaseName());
    for (const host::paradox::FieldValidity& rule : checks->fields) {
      if (rule.lookupTable.isEmpty() || rule.field >= (*source)->definition().fields.size())
        continue;
      const QString field = (*source)->definition().fields[rule.field].name;
      const QString what = QStringLiteral("%1 lookup %2").arg(field, rule.lookupTable);
      host::paradox::LookupTables lookups(QFileInfo(plan.tables[i]).absolutePath());
      auto lookupPath = lookups.path(rule.lookupTable);
      if (!lookupPath || !onServer.contains(QFileInfo(*lookupPath).absoluteFilePath())) {
        table.notKept << what + QStringLiteral(": the lookup table is not migrated with it");
        continue;
      }
      auto lookup = host::paradox::ParadoxTable::open(*lookupPath, openOptions);
      if (!lookup || (*lookup)->definition().keyFields != 1) {
        table.notKept << what + QStringLiteral(": its first field is not the lookup table's key");
        continue;
      }
      const QString to =
          qualifiedName(link, plan.schema, QFileInfo(*lookupPath).completeBaseName());
      auto existing = link.query(
          QStringLiteral("SELECT 1 FROM pg_constraint WHERE contype = 'f' AND conrelid = "
                         "$1::regclass AND confrelid = $2::regclass AND conkey = ARRAY[(SELECT "
                         "attnum FROM pg_attribute WHERE attrelid = $1::regclass AND attname = "
                         "$3)]::smallint[]"),
          {from.toUtf8(), to.toUtf8(), field.toUtf8()});
      // A failed look is no answer: the ALTER then says what is wrong.
      if (existing && PQntuples(existing->get()) > 0) continue;
      const Status added =
          link.run(QStringLiteral("ALTER TABLE %1 ADD FOREIGN KEY (%2) REFERENCES %3 (%4)")
                       .arg(from, link.quoted(field), to,
                            link.quoted((*lookup)->definition().fields[0].name)));
      if (!added) table.notKept << what + QStringLiteral(": ") + added.message();
    }
  }
}

}  // namespace migrate
