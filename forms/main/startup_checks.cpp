#include "forms/main/startup_checks.h"

#include <QStringList>
#include <algorithm>

#include "data/project_tables.h"
#include "host/tables/cursor.h"

namespace mainform {

namespace {

QString missingField(const host::TableDef& wanted, const host::TableDef& found) {
  for (const host::FieldDef& field : wanted.fields) {
    const bool there = std::any_of(found.fields.begin(), found.fields.end(), [&](const auto& f) {
      return f.name.compare(field.name, Qt::CaseInsensitive) == 0;
    });
    if (!there) return field.name;
  }
  return {};
}

}  // namespace

QString unusableTables(const host::Status& iniOpened) {
  QStringList lines;
  for (const host::TableDef* def :
       {&data::proIni(), &data::projList(), &data::objTbl(), &data::pics(), &data::files()}) {
    host::TableCursor cursor;
    const bool known = def == &data::proIni() && !iniOpened;
    const host::Status opened = known ? iniOpened : cursor.open(def->name);
    if (!opened) {
      const bool toldElsewhere = def == &data::proIni() || def == &data::files();
      if (opened.code() != host::Status::Code::NotFound || !toldElsewhere)
        lines << def->name + QStringLiteral(": ") + opened.message();
      continue;
    }
    if (const QString field = missingField(*def, cursor.definition()); !field.isEmpty()) {
      lines << QStringLiteral("%1: it has no field %2").arg(def->name, field);
    }
    (void)cursor.close();  // read only: nothing to post
  }
  return lines.join(QLatin1Char('\n'));
}

}  // namespace mainform
