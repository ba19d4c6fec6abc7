// The restructure dialog keeps every row, swaps the new table in only when
// it is whole, keeps the old one as a backup, and says before it cuts or
// drops data.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "data/project_tables.h"
#include "host/messages/recording_messages.h"
#include "host/tables/cursor.h"
#include "host/windows/field_list_editor.h"
#include "host/windows/protected_tables.h"
#include "host/windows/restructure_dialog.h"
#include "paradox/foreign_table.h"
#include "paradox/paradox_writer.h"
#include "tests/paradox/pxlib_oracle.h"
#include "tests/windows/window_test_support.h"

namespace {

using host::EditedField;
using host::FieldType;

class RestructureTest : public WindowTest {};

QList<QVariantList> allRows(const QString& path) {
  QList<QVariantList> rows;
  auto table = host::ForeignTable::open(path);
  if (!table) return rows;
  for (qint64 i = 0; i < (*table)->rowCount(); ++i) rows << (*table)->row(i).value();
  return rows;
}

int firstAlpha(const host::TableDef& def, int from) {
  for (int i = from; i < def.fields.size(); ++i) {
    if (def.fields[i].type == FieldType::Alpha) return i;
  }
  return -1;
}

QStringList backups(const QString& dir) { return QDir(dir).entryList({"* backup *"}, QDir::Dirs); }

// Counts read as words do: one record, five records, a key of one field.
TEST_F(RestructureTest, TheStructureCountsRecordsAndKeyFieldsInWords) {
  TempWorkDir work(TempWorkDir::Contents::Empty);
  const struct {
    const char* name;
    int rows;
    int keyFields;
    const char* says;
  } cases[] = {
      {"ONE.DB", 1, 2, "; 1 record; key of 2 fields"},
      {"FIVE.DB", 5, 1, "; 5 records; key of 1 field"},
      {"NONE.DB", 0, 0, "; 0 records; no key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = work.file(c.name);
    QList<QVariantList> rows;
    for (int i = 0; i < c.rows; ++i) rows << QVariantList{i, i};
    ASSERT_TRUE(host::paradox::writeTable(
        path, {c.name, {{"A", FieldType::Long, 0}, {"B", FieldType::Long, 0}}, c.keyFields},
        rows));
    auto* dialog = host::RestructureDialog::open(path);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->structureText().endsWith(c.says)) << dialog->structureText().toStdString();
    dialog->close();
  }
}

TEST_F(RestructureTest, RenamingAddingAndWideningKeepsEveryRowAndTheOldTableAsABackup) {
  SKIP_WITHOUT_FIXTURES();
  TempWorkDir work(TempWorkDir::Contents::Empty);
  const QString path = copyFixtureTable("geog/County.DB", work.path());
  const QList<QVariantList> before = allRows(path);
  ASSERT_EQ(before.size(), 3218);

  auto* dialog = host::RestructureDialog::open(path);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->structureText().contains("7.x"));
  EXPECT_TRUE(dialog->structureText().contains("437"));
  EXPECT_TRUE(dialog->noteText().isEmpty()) << dialog->noteText().toStdString();

  QList<EditedField> fields = dialog->editor()->fields();
  const host::TableDef old = host::ForeignTable::open(path).value()->definition();
  const int alpha = firstAlpha(old, old.keyFields);
  ASSERT_GE(alpha, 0);
  fields[alpha].def.name = QStringLiteral("Renamed");
  fields[alpha].def.width += 10;
  fields.append({{QStringLiteral("Added"), FieldType::Long, 0}, -1, false});
  dialog->editor()->setFields(fields);
  ASSERT_TRUE(dialog->save()) << messages.texts("stop").join("; ").toStdString();
  EXPECT_TRUE(messages.texts("question").isEmpty());
  ASSERT_EQ(messages.texts("information").size(), 1);

  auto reread = host::ForeignTable::open(path);
  ASSERT_TRUE(reread);
  const host::TableDef& def = (*reread)->definition();
  EXPECT_EQ(def.keyFields, old.keyFields);
  EXPECT_EQ(def.fields[alpha].name, QStringLiteral("Renamed"));
  EXPECT_EQ(def.fields[alpha].width, old.fields[alpha].width + 10);
  EXPECT_EQ(def.fields.last().name, QStringLiteral("Added"));
  const QList<QVariantList> after = allRows(path);
  ASSERT_EQ(after.size(), before.size());
  for (int i = 0; i < before.size(); ++i) {
    EXPECT_EQ(after[i].mid(0, old.fields.size()), before[i]) << "row " << i;
    EXPECT_FALSE(after[i].last().isValid());
  }
  EXPECT_TRUE(QFileInfo::exists(work.file("County.PX")));

  const QStringList kept = backups(work.path());
  ASSERT_EQ(kept.size(), 1);
  const QString backup = QDir(work.path()).filePath(kept.first());
  EXPECT_TRUE(messages.texts("information").first().contains(kept.first()));
  EXPECT_EQ(allRows(QDir(backup).filePath("County.DB")), before);
  EXPECT_TRUE(QFileInfo::exists(QDir(backup).filePath("County.PX")));
  EXPECT_TRUE(QDir(work.path()).entryList({".vardeck-part-*"}, QDir::Dirs | QDir::Hidden).isEmpty());
}

TEST_F(RestructureTest, ShorteningThatCutsAsksFirstAndNoLeavesTheTableAsItWas) {
  SKIP_WITHOUT_FIXTURES();
  TempWorkDir work(TempWorkDir::Contents::Empty);
  const QString path = copyFixtureTable("geog/County.DB", work.path());
  const QList<QVariantList> before = allRows(path);
  const host::TableDef old = host::ForeignTable::open(path).value()->definition();
  const int alpha = firstAlpha(old, old.keyFields);
  ASSERT_GE(alpha, 0);
  const auto untouched = snapshot(work.path());

  for (const char* answer : {"No", "Yes"}) {
    SCOPED_TRACE(answer);
    messages.clear();
    messages.answers = QStringList{QString::fromLatin1(answer)};
    auto* dialog = host::RestructureDialog::open(path);
    ASSERT_NE(dialog, nullptr);
    QList<EditedField> fields = dialog->editor()->fields();
    fields[alpha].def.width = 3;
    dialog->editor()->setFields(fields);
    const bool saved = dialog->save();
    ASSERT_EQ(messages.texts("question").size(), 1);
    EXPECT_TRUE(messages.texts("question").first().contains("cut"));
    if (QString::fromLatin1(answer) == "No") {
      EXPECT_FALSE(saved);
      EXPECT_TRUE(snapshot(work.path()) == untouched);
      dialog->close();
      continue;
    }
    ASSERT_TRUE(saved) << messages.texts("stop").join("; ").toStdString();
    const QList<QVariantList> after = allRows(path);
    ASSERT_EQ(after.size(), before.size());
    for (int i = 0; i < before.size(); ++i) {
      EXPECT_EQ(after[i][alpha].toString(), before[i][alpha].toString().left(3)) << "row " << i;
    }
  }
}

TEST_F(RestructureTest, AKeyThatTheRowsDoNotFitIsRefusedBeforeAnythingIsWritten) {
  SKIP_WITHOUT_FIXTURES();
  TempWorkDir work(TempWorkDir::Contents::Empty);
  const QString path = copyFixtureTable("geog/County.DB", work.path());
  const auto untouched = snapshot(work.path());
  auto* dialog = host::RestructureDialog::open(path);
  ASSERT_NE(dialog, nullptr);
  QList<EditedField> fields = dialog->editor()->fields();
  const host::TableDef old = host::ForeignTable::open(path).value()->definition();
  const int alpha = firstAlpha(old, old.keyFields);
  ASSERT_GE(alpha, 0);
  // A key on the first letter of a name repeats.
  for (EditedField& field : fields) field.key = false;
  fields.move(alpha, 0);
  fields[0].key = true;
  fields[0].def.width = 1;
  dialog->editor()->setFields(fields);
  messages.answers = QStringList{"Yes"};
  EXPECT_FALSE(dialog->save());
  const QStringList stops = messages.texts("stop");
  ASSERT_EQ(stops.size(), 1);
  EXPECT_TRUE(stops.first().contains("same key")) << stops.first().toStdString();
  EXPECT_TRUE(snapshot(work.path()) == untouched);
}

TEST_F(RestructureTest, OneOfOurOwnTablesKeepsEveryRowToo) {
  TempWorkDir work(TempWorkDir::Contents::Empty);
  const QString path = work.file("PARTS.DB");
  host::TableDef def{QStringLiteral("PARTS.DB"),
                     {{QStringLiteral("Part"), FieldType::Alpha, 10},
                      {QStringLiteral("Count"), FieldType::Long, 0},
                      {QStringLiteral("Note"), FieldType::Memo, 0}},
                     1};
  ASSERT_TRUE(host::createTable(path, def));
  {
    host::TableCursor cursor;
    ASSERT_TRUE(cursor.open(path));
    ASSERT_TRUE(cursor.edit());
    for (int i = 0; i < 50; ++i) {
      ASSERT_TRUE(cursor.insertAfterRecord());
      cursor.setField("Part", QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0')));
      cursor.setField("Count", i * 7);
      if (i % 3) cursor.setField("Note", QStringLiteral("note %1").arg(i));
    }
    ASSERT_TRUE(cursor.close());
  }
  const QList<QVariantList> before = allRows(path);
  ASSERT_EQ(before.size(), 50);

  auto* dialog = host::RestructureDialog::open(path);
  ASSERT_NE(dialog, nullptr) << messages.texts("stop").join("; ").toStdString();
  QList<EditedField> fields = dialog->editor()->fields();
  fields[0].def.width = 20;
  fields[1].def.name = QStringLiteral("Quantity");
  dialog->editor()->setFields(fields);
  ASSERT_TRUE(dialog->save()) << messages.texts("stop").join("; ").toStdString();

  auto reread = host::ForeignTable::open(path);
  ASSERT_TRUE(reread);
  EXPECT_EQ((*reread)->info().format, QStringLiteral("SQLite"));
  EXPECT_EQ((*reread)->definition().fields[1].name, QStringLiteral("Quantity"));
  EXPECT_EQ((*reread)->definition().fields[0].width, 20);
  EXPECT_EQ(allRows(path), before);
  EXPECT_EQ(backups(work.path()).size(), 1);
}

TEST_F(RestructureTest, WhatCannotBeWrittenIsShownAndSaidPlainly) {
  TempWorkDir work(TempWorkDir::Contents::Delivered);
  const QString path = work.file("OLD.DB");
  host::paradox::WriteOptions level30;
  level30.version = host::paradox::versionOfLevel("3.0");
  ASSERT_TRUE(host::paradox::writeTable(
      path, {"OLD.DB", {{QStringLiteral("Name"), FieldType::Alpha, 10}}, 0}, {{"one"}}, level30));
  auto* dialog = host::RestructureDialog::open(path);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->noteText().isEmpty()) << dialog->noteText().toStdString();
  // A Long is newer than a 3.0 table.
  QList<EditedField> fields = dialog->editor()->fields();
  fields.append({{QStringLiteral("Count"), FieldType::Long, 0}, -1, false});
  dialog->editor()->setFields(fields);
  EXPECT_TRUE(dialog->noteText().contains("level 3.0")) << dialog->noteText().toStdString();
  const auto untouched = snapshot(work.path());
  EXPECT_FALSE(dialog->save());
  EXPECT_EQ(messages.texts("stop").size(), 1);
  EXPECT_TRUE(snapshot(work.path()) == untouched);

  messages.clear();
  host::setProtectedTables(data::projectTableNames());
  EXPECT_EQ(host::RestructureDialog::open(work.file("OBJTBL.DB")), nullptr);
  host::setProtectedTables({});
  ASSERT_EQ(messages.texts("stop").size(), 1);
  EXPECT_TRUE(messages.texts("stop").first().contains("Vardeck's own"));
}

}  // namespace
