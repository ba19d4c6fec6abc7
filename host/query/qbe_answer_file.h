#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "host/query/qbe_file.h"
#include "host/query/qbe_settings.h"
#include "host/tables/view/view_rows.h"
#include "paradox/foreign_table.h"

namespace host::query {

// The table file ANSWER: names (an existing one whatever its case; `.DB`
// taken for a name without an extension), or empty text when the query
// names none. NotFound for an alias not known or a folder that is missing;
// Refused for a name that holds a path (the answer goes into its alias's
// folder only).
Result<QString> answerPathOf(const QbeQuery& query, const QString& directory,
                             const QbeSettings& settings);

// The same, the user's own private folder made first when the answer goes
// to :PRIV: and `makePrivate` (its folder is the user's own, not one given
// for this run). Run before the query, so that a place that cannot be is
// said before any work.
Result<QString> answerTablePath(const QbeQuery& query, const QString& directory,
                                const QbeSettings& settings, bool makePrivate);

// Writes the answer of `query` at `path` (answerTablePath's) as
// writeAnswerTable does, never over a table the query reads.
Status writeQueryAnswer(ForeignTable& answer, const QbeQuery& query, const QString& directory,
                        const QbeSettings& settings, const QString& path,
                        const TaskProgress& progress = {});

// The files of the tables `query` reads, those that exist.
QStringList inputPathsOf(const QbeQuery& query, const QString& directory,
                         const QbeSettings& settings);

// Writes `answer` at `path` as a Paradox table at the level and in the code
// page its info() names (a higher level where that one lacks a type the
// answer needs), through the table writer. The table is written whole
// beside the target and renamed into place: a failure leaves the previous
// answer as it was. An answer replaces a previous table at `path`, with
// its index and validity files, as running a query again does; it never
// replaces one of `inputs`, nor a file that is no Paradox table.
Status writeAnswerTable(ForeignTable& answer, const QString& path, const QStringList& inputs,
                        const TaskProgress& progress = {});

// The same for an answer whose rows come one at a time from `next`
// (nothing after the last), in the fields of `def`, at the level and in the
// code page `info` names; `total`, when known, is told to `progress`. A row
// is its values, or its record's bytes as the table is to store them.
struct AnswerRow {
  QVariantList values;
  const char* stored = nullptr;
};
using NextAnswerRow = std::function<Result<std::optional<AnswerRow>>()>;
Status writeAnswerRows(const TableDef& def, const ForeignTableInfo& info, const NextAnswerRow& next,
                       const QString& path, const QStringList& inputs,
                       const TaskProgress& progress = {}, qint64 total = 0);

}  // namespace host::query
