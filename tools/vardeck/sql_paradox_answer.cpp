#include "tools/vardeck/sql_paradox_answer.h"

#include <QHash>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "host/query/qbe_answer_file.h"
#include "paradox/foreign_table.h"
#include "tools/sqlite_extension/posted_values.h"
#include "tools/vardeck/sql_answer.h"

namespace cli {

namespace {

constexpr int kLongestAlpha = 255;

// One column of the answer: its field, and whether its values are the
// field's as the extension gives them (read back into the field's type).
struct AnswerColumn {
  host::FieldDef field;
  bool fromTable = false;
};

host::FieldType typeOf(const char* declared, const QVariant& first) {
  const QByteArray type = QByteArray(declared ? declared : "").toUpper();
  if (type.contains("INT") || (type.isEmpty() && first.typeId() == QMetaType::LongLong))
    return host::FieldType::Long;
  if (type.contains("REAL") || (type.isEmpty() && first.typeId() == QMetaType::Double))
    return host::FieldType::Number;
  if (type.contains("BLOB") || (type.isEmpty() && first.typeId() == QMetaType::QByteArray))
    return host::FieldType::Binary;
  return host::FieldType::Alpha;
}

// A value SQLite gives for a column not read from a table, as its field
// holds it; Invalid, saying why, for one it cannot hold.
host::Result<QVariant> computedValue(const host::FieldDef& field, const QVariant& value) {
  auto refuse = [](const QString& why) {
    return host::Status::error(
        host::Status::Code::Invalid,
        why + QStringLiteral("; CAST the column to another type, or write the answer with -o"));
  };
  if (!value.isValid()) return QVariant();
  switch (field.type) {
    case host::FieldType::Long: {
      if (value.typeId() != QMetaType::LongLong) return refuse(QStringLiteral("not a whole number"));
      const qint64 n = value.toLongLong();
      if (n <= std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
        return refuse(QStringLiteral("%1 is past what a Long field holds").arg(n));
      return QVariant(int(n));
    }
    case host::FieldType::Number:
      if (value.typeId() != QMetaType::Double && value.typeId() != QMetaType::LongLong)
        return refuse(QStringLiteral("not a number"));
      return QVariant(value.toDouble());
    case host::FieldType::Binary:
      if (value.typeId() != QMetaType::QByteArray) return refuse(QStringLiteral("not bytes"));
      return value;
    default: {
      if (value.typeId() == QMetaType::QByteArray) return refuse(QStringLiteral("bytes, not text"));
      const QString text = value.typeId() == QMetaType::Double
                               ? QString::number(value.toDouble(), 'g', 17)
                               : value.toString();
      if (text.size() > kLongestAlpha)
        return refuse(QStringLiteral("a text of %1 characters, longer than an Alpha field holds")
                          .arg(text.size()));
      return QVariant(text);
    }
  }
}

}  // namespace

host::Status writeParadoxAnswer(sqlite3* db, sqlite3_stmt* statement,
                                const QHash<QString, QString>& attached, const QString& path,
                                const QStringList& inputs) {
  int rc = sqlite3_step(statement);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return failed(db);
  const int count = sqlite3_column_count(statement);
  std::vector<AnswerColumn> columns;
  host::TableDef def;
  host::ForeignTableInfo info;
  // The tables the columns come from, each opened once; a table that does
  // not open (a protected one) gives its columns the types of their values.
  QHash<QString, std::shared_ptr<host::ForeignTable>> sources;
  for (int i = 0; i < count; ++i) {
    AnswerColumn column;
    column.field.name = QString::fromUtf8(sqlite3_column_name(statement, i));
    const char* table = sqlite3_column_table_name(statement, i);
    const char* origin = sqlite3_column_origin_name(statement, i);
    const QString file = table ? attached.value(QString::fromUtf8(table).toLower()) : QString();
    if (!file.isEmpty() && origin && !sources.contains(file)) {
      auto opened = host::ForeignTable::open(file);
      sources.insert(file, opened ? std::shared_ptr<host::ForeignTable>(std::move(*opened))
                                  : nullptr);
    }
    if (const auto source = sources.value(file); source && origin) {
      for (const host::FieldDef& field : source->definition().fields) {
        if (field.name.compare(QString::fromUtf8(origin), Qt::CaseInsensitive) != 0) continue;
        column.field = {column.field.name, field.type, field.width};
        column.fromTable = true;
      }
      if (column.fromTable && info.version.isEmpty()) {
        info = source->info();
        info.codePage = info.textCodePage ? info.textCodePage : info.codePage;
      }
    }
    if (!column.fromTable) {
      column.field.type = typeOf(sqlite3_column_decltype(statement, i),
                                 rc == SQLITE_ROW ? columnValue(statement, i) : QVariant());
      column.field.width = column.field.type == host::FieldType::Alpha ? kLongestAlpha : 0;
    }
    def.fields << column.field;
    columns.push_back(column);
  }
  qint64 row = 0;
  bool stepped = true;  // the statement stands on a row not yet taken, or at its end
  return host::query::writeAnswerRows(
      def, info,
      [&]() -> host::Result<std::optional<host::query::AnswerRow>> {
        if (!stepped) rc = sqlite3_step(statement);
        stepped = false;
        if (rc == SQLITE_DONE) return std::optional<host::query::AnswerRow>();
        if (rc != SQLITE_ROW) return failed(db);
        ++row;
        QVariantList values;
        for (int i = 0; i < count; ++i) {
          const AnswerColumn& column = columns[size_t(i)];
          const QVariant value = columnValue(statement, i);
          auto held = column.fromTable ? vardeck_sql::postedValue(column.field, value)
                                       : computedValue(column.field, value);
          if (!held)
            return host::Status::error(held.status().code(),
                                       QStringLiteral("Row %1, column %2: %3")
                                           .arg(row)
                                           .arg(column.field.name, held.status().message()));
          values << *held;
        }
        return std::optional<host::query::AnswerRow>(host::query::AnswerRow{values, nullptr});
      },
      path, inputs);
}

}  // namespace cli
