#include "tests/engine/engine_test_support.h"

#include <gtest/gtest.h>

#include <QProcess>

host::Status appendObject(host::TableCursor& cursor, const QString& project, const QString& kind,
                          const QString& name) {
  cursor.end();
  cursor.insertAfterRecord();
  cursor.setField(QStringLiteral("Project"), project);
  cursor.setField(QStringLiteral("ObjType"), kind);
  cursor.setField(QStringLiteral("ObjName"), name);
  return cursor.end();
}

QStringList column(host::TableCursor& cursor, const QString& field) {
  QStringList values;
  for (cursor.home(); !cursor.eot(); cursor.nextRecord()) values << cursor.field(field).toString();
  return values;
}

QStringList tableColumn(const QString& tableName, const QString& field) {
  host::TableCursor cursor;
  if (!cursor.open(tableName)) return {QStringLiteral("<does not open>")};
  return column(cursor, field);
}

std::shared_ptr<void> anotherProcess(const QString& dir, const QStringList& what) {
  std::shared_ptr<QProcess> child(new QProcess, [](QProcess* process) {
    process->kill();
    process->waitForFinished();
    delete process;
  });
  child->start(QStringLiteral(ENGINE_CHILD), QStringList{dir} + what);
  EXPECT_TRUE(child->waitForStarted());
  EXPECT_TRUE(child->waitForReadyRead(20000)) << child->readAllStandardError().toStdString();
  EXPECT_EQ(child->readAllStandardOutput().trimmed(), QByteArray("ready"));
  return child;
}
