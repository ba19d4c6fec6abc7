#include "host/tables/table_schema.h"

#include <sqlite3.h>

#include <QFileInfo>
#include <QStringList>

#include "host/tables/shared_connection.h"
#include "host/tables/sqlite_statement.h"
#include "paradox/field_storage.h"

namespace host::schema {

namespace {

Status damaged(const QString& fileName, const QString& reason) {
  return Status::error(Status::Code::Damaged,
                       QStringLiteral("%1 is not a readable table: %2").arg(fileName, reason));
}

Status readFailure(sqlite3* db, const QString& fileName, int rc) {
  Status status = sql::failure(db, QStringLiteral("Cannot read %1").arg(fileName), rc);
  if (status.code() == Status::Code::Invalid) {
    return Status::error(Status::Code::Damaged, status.message());
  }
  return status;
}

}  // namespace

QString tableNameOf(const QString& fileName) { return QFileInfo(fileName).completeBaseName(); }

QString createSql(const TableDef& def, const QString& qualifiedName) {
  QStringList columns;
  QStringList key;
  for (int i = 0; i < def.fields.size(); ++i) {
    const FieldDef& field = def.fields[i];
    const QString name = sql::quoteName(field.name);
    QString column = name + QLatin1Char(' ') + storage::declaredType(field);
    if (field.type == FieldType::Alpha || field.type == FieldType::Bytes) {
      column += QStringLiteral(" CHECK(length(%1) <= %2)").arg(name).arg(field.width);
    }
    columns << column;
    if (i < def.keyFields) key << name;
  }
  if (!key.isEmpty())
    columns << QStringLiteral("PRIMARY KEY(%1)").arg(key.join(QLatin1String(", ")));
  return QStringLiteral("CREATE TABLE %1 (%2)")
      .arg(qualifiedName, columns.join(QLatin1String(", ")));
}

Result<TableDef> readDefinition(sqlite3* db, const QString& schema, const QString& table,
                                const QString& fileName) {
  auto info = sql::Statement::prepare(db, QStringLiteral("PRAGMA %1.table_info(%2)")
                                              .arg(sql::quoteName(schema), sql::quoteName(table)));
  if (!info) return damaged(fileName, info.status().message());
  sql::ResetGuard guard(*info);
  TableDef def;
  def.name = QFileInfo(fileName).fileName();
  QList<int> keyPositions;
  int rc;
  while ((rc = info->step()) == SQLITE_ROW) {
    const QString name = info->column(1).toString();
    const QString declared = info->column(2).toString();
    auto field = storage::parseDeclaredType(declared);
    if (!field) {
      return damaged(fileName,
                     QStringLiteral("field %1 has the unknown type \"%2\"").arg(name, declared));
    }
    field->name = name;
    def.fields << *field;
    keyPositions << int(info->columnInt(5));
  }
  if (rc != SQLITE_DONE) return readFailure(db, fileName, rc);
  if (def.fields.isEmpty()) {
    return damaged(fileName, QStringLiteral("it holds no table %1").arg(table));
  }
  // The key must be the leading fields, in order.
  for (int i = 0; i < keyPositions.size(); ++i) {
    if (keyPositions[i] == 0) break;
    if (keyPositions[i] != i + 1) return damaged(fileName, QStringLiteral("its key is not ours"));
    def.keyFields = i + 1;
  }
  for (int i = def.keyFields; i < keyPositions.size(); ++i) {
    if (keyPositions[i] != 0) return damaged(fileName, QStringLiteral("its key is not ours"));
  }
  return def;
}

Result<bool> isOurs(sqlite3* db, const QString& schema, const QString& fileName) {
  auto pragma = sql::Statement::prepare(
      db, QStringLiteral("PRAGMA %1.application_id").arg(sql::quoteName(schema)));
  if (!pragma) return readFailure(db, fileName, sqlite3_errcode(db));
  sql::ResetGuard guard(*pragma);
  const int rc = pragma->step();
  if (rc != SQLITE_ROW) return readFailure(db, fileName, rc);
  return pragma->columnInt(0) == kTableApplicationId;
}

}  // namespace host::schema
