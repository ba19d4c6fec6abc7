#pragma once

#include <QString>
#include <QStringList>

#include "paradox/status.h"
#include "paradox/table_def.h"

// The system's own tables in the working directory: their fields, widths,
// keys and delivered rows.
namespace data {

// The widths of a project's facts, in every table that holds them and in
// every entry field where they are typed.
constexpr int kProjectNameWidth = 50;
constexpr int kProjectDescWidth = 100;
constexpr int kDirectoryWidth = 255;
constexpr int kCreatorWidth = 50;

const host::TableDef& proIni();    // PROINI.DB, the current project: one row
const host::TableDef& projList();  // PROJLIST.DB, the project register
const host::TableDef& objTbl();    // OBJTBL.DB, the object catalogue
const host::TableDef& pics();      // PICS.DB, a picture per object kind
const host::TableDef& files();     // FILES.DB, the last build's listing

// The file names of the five tables above, which hold the system's state.
const QStringList& projectTableNames();

// The object kinds the builder writes, each with a picture in PICS.DB.
const QStringList& objectKinds();
// The kind of an object by the last three characters of its file name
// (`ending`), compared exactly as they stand: ".DB" Tables, "FSL" Forms,
// "RSL" Reports, "QBE" Queries, "DBF" D-Tables; empty text for any other.
QString objectKind(const QString& ending);

// Writes the delivered tables into `directory`: PROINI.DB with its one row,
// empty PROJLIST.DB and OBJTBL.DB, PICS.DB with a picture per kind. A table
// that exists is kept as it is and named in `kept`.
host::Status writeDeliveredTables(const QString& directory, QStringList* kept = nullptr);

}  // namespace data
