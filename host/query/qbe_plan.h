#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <vector>

#include "host/query/filter_rows.h"
#include "host/query/qbe_calc.h"
#include "host/query/qbe_file.h"
#include "host/query/qbe_settings.h"
#include "host/tables/view/view_rows.h"
#include "paradox/foreign_table.h"

namespace host::query {

// A saved query as it runs: its tables opened, each row's entries read into
// conditions, example elements and the answer's columns, and the answer's
// order worked out. Nothing is read from the tables yet.

constexpr qint64 kProgressEvery = 8192;

enum class Check { None, Plain, Plus, Descending, Group };
enum class Op { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };
enum class SummaryKind { Count, Sum, Average, Min, Max };
// How a group's values of a field compare with a set: all in it, none in
// it, holding all of it, or the same values.
enum class SetKind { Only, No, Every, Exactly };

struct SetCompare {
  int field;
  SetKind kind;
  QString element;  // bound in a set row
};

// Unsupported, naming the query's line.
Status refused(int line, const QString& why);

struct ElementCompare {
  int field;
  Op op;
  QString element;
};

struct RowSpec {
  // What the row does to its table, written under the table's name; Set
  // defines a set (the values its elements take in the rows it selects)
  // rather than selecting rows for the answer.
  // Find asks for the first row it selects, in a window that shows the
  // whole table.
  enum class Action { None, Insert, Delete, Set, Find };
  Action action = Action::None;
  QList<FieldCondition> conditions;
  QList<QPair<int, QString>> bindings;  // field, element
  QList<ElementCompare> compares;
  // An element marked with `!`: every row of the table is in the answer,
  // with the other tables' fields blank where no row matches it.
  bool inclusive = false;
  // changeto: the fields the rows it selects take new values in.
  QList<QPair<int, ExprPtr>> changeTo;
  // insert: the new row's values by field (constants and elements).
  QList<QPair<int, ExprPtr>> inserted;
  QList<SetCompare> setCompares;
  QList<int> groupBy;  // fields that group without being shown
  bool changes() const {
    return action == Action::Insert || action == Action::Delete || !changeTo.isEmpty();
  }
};

struct TableSpec {
  QString path;
  std::unique_ptr<ForeignTable> table;
  QList<RowSpec> rows;
};

struct Column {
  enum class Kind { Field, Calc, Summary } kind = Kind::Field;
  int table = 0;
  int field = 0;
  Check check = Check::Plain;
  QString name;
  FieldDef def;
  ExprPtr expr;
  QString calcText;  // a calc's text as written, for its name
  SummaryKind summary = SummaryKind::Count;
  bool all = true;
};

struct Plan {
  std::vector<TableSpec> tables;
  QList<Column> columns;  // the answer's, in its order, each named once
  // The table in which each example element is first bound, and the
  // elements each table's rows bind.
  QHash<QString, int> boundIn;
  QList<QSet<QString>> boundHere;
  TableDef answer;  // its name; the fields are the columns' once typed
  // The answer's format, and the level and code page of the first table
  // read, which an answer written as a table takes.
  ForeignTableInfo answerInfo;
  bool summarised = false;
  bool keepDuplicates = false;
  QList<SortKey> sortKeys;
  // OPTIONS: NO AUXILIARY TABLES turns them off.
  bool auxiliaryTables = true;
  // Whether any row inserts, deletes or changes: the query then changes
  // tables and answers nothing.
  bool changes = false;
  int findIn = -1;     // the image of the row marked find
  int changeLine = 0;  // the first row that changes, and its word
  QString changeWord;  // "INSERT", "DELETE", "CHANGETO"
  qint64 memoryBudget = 0;  // see QbeSettings
};

// The questions of a query (see questionsOf), each planned; they show the
// same fields (Unsupported, naming the line, if not).
struct PlannedQuestions {
  QList<QbeQuery> questions;
  std::vector<Plan> plans;
};
Result<PlannedQuestions> planQuestions(const QbeQuery& query, const QString& directory,
                                       const ForeignOpenOptions& options,
                                       const QbeSettings& settings);

// Opens the tables `query` names in `directory` and reads its entries.
Result<Plan> planQuery(const QbeQuery& query, const QString& directory,
                       const ForeignOpenOptions& options, const QbeSettings& settings);

}  // namespace host::query
