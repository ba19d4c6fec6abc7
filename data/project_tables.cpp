#include "data/project_tables.h"

#include <QDir>
#include <QFileInfo>

#include "data/kind_pictures.h"
#include "host/files/file_list.h"
#include "host/tables/cursor.h"
#include "host/tables/table_files.h"

// The choices left open for these tables:
// - Widths: PROINI.DB's ProjectDesc 100 and ProjDirectory 255 (the PROJLIST.DB
//   values they receive); OBJTBL.DB's Project 50, ObjType 8 ("D-Tables"),
//   ObjDesc 100; PICS.DB's Extension 8.
// - Field order: PROINI.DB is CurrentProject, ProjectDesc, ProjDirectory;
//   PICS.DB is Extension, Picture.
// - A longer value than a field's width is refused by the engine (the post
//   fails and says which field), never cut.
// - PROJLIST.DB and PICS.DB have no key: rows stay in the order they were
//   appended, so the browser lists projects in build order.
// - Time in PROJLIST.DB is the system locale's time format with seconds and
//   without a time zone, as the engine turns a time into text.
// - PROINI.DB is delivered with one row of empty values; PICS.DB with one
//   28 x 16 pixel PNG per kind (kind_pictures.cpp).
// - FILES.DB is the builder's listing, of the structure the listing makes.
namespace data {

namespace {

using host::FieldType;

host::FieldDef alpha(const char* name, int width) {
  return {QString::fromLatin1(name), FieldType::Alpha, width};
}
host::FieldDef typed(const char* name, FieldType type) {
  return {QString::fromLatin1(name), type, 0};
}

host::TableDef table(const char* name, QList<host::FieldDef> fields, int keyFields) {
  return {QString::fromLatin1(name), std::move(fields), keyFields};
}

host::Status writeTable(const QDir& dir, const host::TableDef& def, const QList<QVariantList>& rows,
                        QStringList* kept) {
  const QString path = dir.filePath(def.name);
  if (host::resolveTable(path)) {
    if (kept) *kept << def.name;
    return host::Status::ok();
  }
  auto file = host::NewTableFile::start(path, def);
  if (!file) return file.status();
  for (const QVariantList& row : rows) {
    const host::Status added = (*file)->append(row);
    if (!added) return added;
  }
  const host::Status finished = (*file)->finish(host::NewTableFile::Replace::Never);
  if (finished.code() == host::Status::Code::Invalid) {
    // Made by someone else in the meantime: theirs is kept.
    if (kept) *kept << def.name;
    return host::Status::ok();
  }
  return finished;
}

}  // namespace

const host::TableDef& proIni() {
  static const host::TableDef def =
      table("PROINI.DB",
            {alpha("CurrentProject", kProjectNameWidth), alpha("ProjectDesc", kProjectDescWidth),
             alpha("ProjDirectory", kDirectoryWidth)},
            0);
  return def;
}

const host::TableDef& projList() {
  static const host::TableDef def =
      table("PROJLIST.DB",
            {alpha("Project", kProjectNameWidth), alpha("ProjectDesc", kProjectDescWidth),
             alpha("ProjDirectory", kDirectoryWidth), alpha("UserName", kCreatorWidth),
             typed("Date", FieldType::Date), alpha("Time", 25)},
            0);
  return def;
}

const host::TableDef& objTbl() {
  static const host::TableDef def =
      table("OBJTBL.DB",
            {alpha("Project", kProjectNameWidth), alpha("ObjType", 8), alpha("ObjName", 50),
             alpha("ObjDesc", 100), typed("ObjPic", FieldType::Graphic)},
            3);
  return def;
}

const host::TableDef& pics() {
  static const host::TableDef def =
      table("PICS.DB", {alpha("Extension", 8), typed("Picture", FieldType::Graphic)}, 0);
  return def;
}

const host::TableDef& files() {
  static const host::TableDef def = host::fileListDefinition(QStringLiteral("FILES.DB"));
  return def;
}

const QStringList& projectTableNames() {
  static const QStringList names{proIni().name, projList().name, objTbl().name, pics().name,
                                 files().name};
  return names;
}

namespace {

struct KindRule {
  const char* ending;
  const char* kind;
};
constexpr KindRule kKinds[] = {
    {".DB", "Tables"},  {"FSL", "Forms"},    {"RSL", "Reports"},
    {"QBE", "Queries"}, {"DBF", "D-Tables"},
};

}  // namespace

const QStringList& objectKinds() {
  static const QStringList kinds = [] {
    QStringList all;
    for (const KindRule& rule : kKinds) all << QString::fromLatin1(rule.kind);
    return all;
  }();
  return kinds;
}

QString objectKind(const QString& ending) {
  for (const KindRule& rule : kKinds) {
    if (ending == QLatin1String(rule.ending)) return QString::fromLatin1(rule.kind);
  }
  return {};
}

host::Status writeDeliveredTables(const QString& directory, QStringList* kept) {
  const QDir dir(directory);
  if (!dir.exists()) {
    return host::Status::error(host::Status::Code::NotFound,
                               QStringLiteral("The directory %1 does not exist").arg(directory));
  }
  QList<QVariantList> pictures;
  for (const QString& kind : objectKinds()) pictures << QVariantList{kind, kindPicture(kind)};
  const QString empty = QStringLiteral("");
  const struct {
    const host::TableDef& def;
    QList<QVariantList> rows;
  } delivered[] = {
      {proIni(), {{empty, empty, empty}}},
      {projList(), {}},
      {objTbl(), {}},
      {pics(), pictures},
  };
  for (const auto& table : delivered) {
    const host::Status written = writeTable(dir, table.def, table.rows, kept);
    if (!written) return written;
  }
  return host::Status::ok();
}

}  // namespace data
