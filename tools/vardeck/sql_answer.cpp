#include "tools/vardeck/sql_answer.h"

#include <QLocale>
#include <QStringList>
#include <vector>

#include "host/export/exact_text.h"

namespace cli {

namespace {

constexpr int kMeasuredRows = 1000;

QVariantList rowOf(sqlite3_stmt* statement) {
  QVariantList row;
  for (int i = 0; i < sqlite3_column_count(statement); ++i) row << columnValue(statement, i);
  return row;
}

QStringList namesOf(sqlite3_stmt* statement) {
  QStringList names;
  for (int i = 0; i < sqlite3_column_count(statement); ++i)
    names << QString::fromUtf8(sqlite3_column_name(statement, i));
  return names;
}

// A value as a terminal shows it: bytes by their count, text on one line.
QString shown(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::QByteArray:
      return QStringLiteral("(%1 bytes)").arg(value.toByteArray().size());
    case QMetaType::Double:
      return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QString: {
      QString text = value.toString();
      text.replace(QLatin1Char('\n'), QStringLiteral("\\n")).remove(QLatin1Char('\r'));
      return text;
    }
    default:
      return value.toString();
  }
}

bool isNumber(const QVariant& value) {
  return value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Double;
}

void printRow(const QVariantList& row, const std::vector<qsizetype>& widths, QTextStream& out) {
  for (int i = 0; i < row.size(); ++i) {
    const QString text = shown(row[i]);
    const int width = int(widths[size_t(i)]);
    const bool last = i + 1 == row.size();
    out << (i ? "  " : "")
        << (isNumber(row[i]) ? text.rightJustified(width)
            : last           ? text
                             : text.leftJustified(width));
  }
  out << '\n';
}

host::FieldType typeOf(const char* declared, const QVariant& first) {
  const QByteArray type = QByteArray(declared ? declared : "").toUpper();
  if (type.contains("INT") || (type.isEmpty() && first.typeId() == QMetaType::LongLong))
    return host::FieldType::Long;
  if (type.contains("REAL") || (type.isEmpty() && first.typeId() == QMetaType::Double))
    return host::FieldType::Number;
  if (type.contains("BLOB") || (type.isEmpty() && first.typeId() == QMetaType::QByteArray))
    return host::FieldType::Binary;
  return host::FieldType::Memo;
}

// Whether `value` keeps its meaning written as a value of `type`: SQLite
// lets a column hold any kind of value in any row.
bool fits(host::FieldType type, const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::LongLong:
      return type != host::FieldType::Binary;
    case QMetaType::Double:
      return type == host::FieldType::Number || type == host::FieldType::Memo;
    case QMetaType::QString:
      return type == host::FieldType::Memo;
    case QMetaType::QByteArray:
      return type == host::FieldType::Binary;
    default:
      return true;  // NULL
  }
}

host::Status checkedRow(const host::exporting::TableShape& shape, const QVariantList& row,
                        qint64 number) {
  for (int i = 0; i < row.size(); ++i) {
    if (!fits(shape.def.fields[i].type, row[i]))
      return host::Status::error(
          host::Status::Code::Invalid,
          QStringLiteral("Row %1, column %2: its values are not all of one kind (%3 and %4); "
                         "CAST the column to one")
              .arg(number)
              .arg(shape.def.fields[i].name, host::fieldTypeName(shape.def.fields[i].type),
                   QString::fromLatin1(row[i].typeName())));
  }
  return host::Status::ok();
}

}  // namespace

host::Status failed(sqlite3* db) {
  return host::Status::error(host::Status::Code::Invalid, QString::fromUtf8(sqlite3_errmsg(db)));
}

QVariant columnValue(sqlite3_stmt* statement, int i) {
  switch (sqlite3_column_type(statement, i)) {
    case SQLITE_INTEGER:
      return qint64(sqlite3_column_int64(statement, i));
    case SQLITE_FLOAT:
      return sqlite3_column_double(statement, i);
    case SQLITE_TEXT:
      return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, i)),
                               sqlite3_column_bytes(statement, i));
    case SQLITE_BLOB:
      return QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, i)),
                        sqlite3_column_bytes(statement, i));
    default:
      return {};
  }
}


host::Status printAligned(sqlite3* db, sqlite3_stmt* statement, QTextStream& out) {
  const QStringList names = namesOf(statement);
  std::vector<qsizetype> widths;
  for (const QString& name : names) widths.push_back(name.size());
  std::vector<QVariantList> measured;
  int rc = SQLITE_ROW;
  while (measured.size() < size_t(kMeasuredRows) && (rc = sqlite3_step(statement)) == SQLITE_ROW) {
    measured.push_back(rowOf(statement));
    for (int i = 0; i < names.size(); ++i)
      widths[size_t(i)] = qMax(widths[size_t(i)], shown(measured.back()[i]).size());
  }
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return failed(db);
  QStringList rule;
  for (int i = 0; i < names.size(); ++i) {
    out << (i ? "  " : "")
        << (i + 1 == names.size() ? names[i] : names[i].leftJustified(int(widths[size_t(i)])));
    rule << QString(widths[size_t(i)], QLatin1Char('-'));
  }
  out << '\n' << rule.join(QStringLiteral("  ")) << '\n';
  for (const QVariantList& row : measured) printRow(row, widths, out);
  if (rc == SQLITE_DONE) return host::Status::ok();
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) printRow(rowOf(statement), widths, out);
  return rc == SQLITE_DONE ? host::Status::ok() : failed(db);
}

host::Status writeAnswer(sqlite3* db, sqlite3_stmt* statement, const QString& name,
                         host::exporting::ExportTarget& target) {
  int rc = sqlite3_step(statement);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return failed(db);
  const QVariantList first = rc == SQLITE_ROW ? rowOf(statement) : QVariantList();
  host::exporting::TableShape shape;
  shape.name = name;
  const QStringList names = namesOf(statement);
  for (int i = 0; i < names.size(); ++i)
    shape.def.fields << host::FieldDef{
        names[i],
        typeOf(sqlite3_column_decltype(statement, i), i < first.size() ? first[i] : QVariant()), 0};
  if (host::Status begun = target.beginTable(shape); !begun) return begun;
  auto abandon = [&](host::Status why) {
    target.abandonTable();
    return why;
  };
  qint64 number = 0;
  auto write = [&](const QVariantList& row) {
    if (host::Status s = checkedRow(shape, row, ++number); !s) return s;
    return target.writeRow(row);
  };
  if (rc == SQLITE_ROW) {
    if (host::Status s = write(first); !s) return abandon(s);
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
      if (host::Status s = write(rowOf(statement)); !s) return abandon(s);
    }
    if (rc != SQLITE_DONE) return abandon(failed(db));
  }
  return target.endTable();
}

}  // namespace cli
