// The create-table dialog writes a real Paradox 7 table that our reader and
// pxlib both open with the structure the user defined.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QTest>
#include <QPushButton>
#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>

#include "host/messages/recording_messages.h"
#include "host/tables/cursor.h"
#include "host/windows/create_table_dialog.h"
#include "host/windows/field_list_editor.h"
#include "paradox/foreign_table.h"
#include "tests/paradox/pxlib_oracle.h"
#include "tests/windows/window_test_support.h"

namespace {

using host::EditedField;
using host::FieldType;

class CreateTableTest : public WindowTest {};

EditedField field(const char* name, FieldType type, int width = 0, bool key = false) {
  return {{QString::fromLatin1(name), type, width}, -1, key};
}

// pxlib's type codes for our types.
int pxType(FieldType type) {
  switch (type) {
    case FieldType::Alpha:
      return 0x01;
    case FieldType::Date:
      return 0x02;
    case FieldType::Short:
      return 0x03;
    case FieldType::Long:
      return 0x04;
    case FieldType::Money:
      return 0x05;
    case FieldType::Number:
      return 0x06;
    case FieldType::Logical:
      return 0x09;
    case FieldType::Memo:
      return 0x0C;
    case FieldType::Graphic:
      return 0x10;
    case FieldType::Time:
      return 0x14;
    case FieldType::Timestamp:
      return 0x15;
    case FieldType::AutoInc:
      return 0x16;
    case FieldType::Bcd:
      return 0x17;
    default:
      return -1;
  }
}

TEST_F(CreateTableTest,
       WithoutAProjectProposesTheNameInTheWorkingDirectoryAndWritesAParadox7Table) {
  TempWorkDir work(TempWorkDir::Contents::Empty);
  auto* dialog = host::CreateTableDialog::open(QStringLiteral("newtbl.db"));
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(dialog->isModal());
  EXPECT_EQ(dialog->nameEdit()->text(), QStringLiteral("newtbl.db"));
  // ".DB" as the builder catalogues tables.
  EXPECT_EQ(dialog->targetPath(), QDir(work.path()).absoluteFilePath("newtbl.DB"));

  const QList<EditedField> fields = {
      field("Id", FieldType::Long, 0, true), field("Name", FieldType::Alpha, 30),
      field("Price", FieldType::Money),      field("Born", FieldType::Date),
      field("Active", FieldType::Logical),   field("Notes", FieldType::Memo),
      field("Photo", FieldType::Graphic),    field("Exact", FieldType::Bcd, 2),
  };
  dialog->editor()->setFields(fields);
  ASSERT_TRUE(dialog->create()) << messages.texts("stop").join("; ").toStdString();
  EXPECT_EQ(messages.texts("information").size(), 1);

  const QString path = work.file("newtbl.DB");
  EXPECT_TRUE(QFileInfo::exists(path));
  const auto family = QDir(work.path()).entryList(QDir::Files);
  EXPECT_TRUE(family.contains("newtbl.PX", Qt::CaseInsensitive)) << family.join(",").toStdString();

  auto ours = host::ForeignTable::open(path);
  ASSERT_TRUE(ours) << ours.status().message().toStdString();
  EXPECT_EQ((*ours)->info().format, QStringLiteral("Paradox"));
  EXPECT_EQ((*ours)->info().version, QStringLiteral("7.x"));
  EXPECT_EQ((*ours)->info().codePage, 1252);
  EXPECT_EQ((*ours)->rowCount(), 0);
  const host::TableDef& def = (*ours)->definition();
  EXPECT_EQ(def.keyFields, 1);
  ASSERT_EQ(def.fields.size(), fields.size());
  for (int i = 0; i < fields.size(); ++i) {
    SCOPED_TRACE(fields[i].def.name.toStdString());
    EXPECT_EQ(def.fields[i].name, fields[i].def.name);
    EXPECT_EQ(def.fields[i].type, fields[i].def.type);
    if (host::hasSize(fields[i].def.type)) {
      EXPECT_EQ(def.fields[i].width, fields[i].def.width);
    }
  }

  auto px = PxTable::open(path);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(px->records(), 0);
  const QList<PxField> pxFields = px->fields();
  ASSERT_EQ(pxFields.size(), fields.size());
  for (int i = 0; i < fields.size(); ++i) {
    SCOPED_TRACE(fields[i].def.name.toStdString());
    EXPECT_EQ(QString::fromLatin1(pxFields[i].name), fields[i].def.name);
    EXPECT_EQ(pxFields[i].type, pxType(fields[i].def.type));
  }
  // The family takes the case of the table's extension: newtbl.DB, newtbl.PX.
  int entries = -1;
  QString why;
  EXPECT_TRUE(pxlibReadsPrimaryIndex(work.file("newtbl.PX"), &entries, &why)) << why.toStdString();
  EXPECT_EQ(entries, 0);
}

// After Add field the keyboard is in the new field's name, open for typing.
TEST_F(CreateTableTest, AddFieldPutsTheKeyboardInTheNewFieldsName) {
  TempWorkDir work(TempWorkDir::Contents::Empty);
  auto* dialog = host::CreateTableDialog::open(QStringLiteral("newtbl.db"));
  ASSERT_NE(dialog, nullptr);
  dialog->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
  auto* add = dialog->findChild<QPushButton*>("addField");
  ASSERT_NE(add, nullptr);
  for (int i = 0; i < 2; ++i) {
    QTest::mouseClick(add, Qt::LeftButton);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(qobject_cast<QLineEdit*>(focused), nullptr)
        << (focused ? focused->metaObject()->className() : "nothing");
    QTest::keyClicks(focused, QString("Typed%1").arg(i));
    QTest::keyClick(focused, Qt::Key_Return);
    QCoreApplication::sendPostedEvents();  // the grid takes the name it is handed
  }
  const QList<EditedField> made = dialog->editor()->fields();
  ASSERT_EQ(made.size(), 2);
  EXPECT_EQ(made[0].def.name, "Typed0");
  EXPECT_EQ(made[1].def.name, "Typed1");
}

TEST_F(CreateTableTest, RefusesWhatCannotMakeASoundTableAndWritesNothing) {
  TempWorkDir work(TempWorkDir::Contents::Empty);
  {
    auto* other = host::CreateTableDialog::open(QStringLiteral("TAKEN.DB"));
    other->editor()->setFields({field("A", FieldType::Alpha, 5)});
    ASSERT_TRUE(other->create());
  }
  const struct {
    const char* name;
    const char* tableName;
    QList<EditedField> fields;
    const char* says;
  } cases[] = {
      {"no field", "a.db", {}, "at least one field"},
      {"a name taken in another case", "taken.db", {field("A", FieldType::Alpha, 5)}, "already"},
      {"two fields of one name",
       "b.db",
       {field("Name", FieldType::Alpha, 5), field("NAME", FieldType::Long)},
       "Two fields"},
      {"a key field after a plain one",
       "c.db",
       {field("A", FieldType::Alpha, 5), field("B", FieldType::Long, 0, true)},
       "come first"},
      {"a memo in the key", "d.db", {field("M", FieldType::Memo, 0, true)}, "cannot be part"},
      {"an alpha of 300", "e.db", {field("A", FieldType::Alpha, 300)}, "from 1 to 255"},
      {"a name of 26 characters",
       "f.db",
       {field("ABCDEFGHIJKLMNOPQRSTUVWXYZ", FieldType::Long)},
       "longer than 25"},
      {"not a .db", "g.txt", {field("A", FieldType::Alpha, 5)}, ".db"},
      {"a path, not a name", "../h.db", {field("A", FieldType::Alpha, 5)}, "file name"},
  };
  const auto before = snapshot(work.path());
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    messages.clear();
    auto* dialog = host::CreateTableDialog::open(QString::fromLatin1(row.tableName));
    dialog->editor()->setFields(row.fields);
    EXPECT_FALSE(dialog->create());
    const QStringList stops = messages.texts("stop");
    ASSERT_EQ(stops.size(), 1);
    EXPECT_TRUE(stops.first().contains(QString::fromLatin1(row.says)))
        << stops.first().toStdString();
    EXPECT_TRUE(snapshot(work.path()) == before);
  }
}

TEST_F(CreateTableTest, PutsTheTableInTheProjectsFolderAtTheChosenLevelWithItsPassword) {
  TempWorkDir work(TempWorkDir::Contents::Delivered);
  QTemporaryDir project;
  {
    host::TableCursor ini;
    ASSERT_TRUE(ini.open("PROINI.DB"));
    ASSERT_TRUE(ini.edit());
    ASSERT_TRUE(ini.setField("ProjDirectory", project.path() + "/"));
    ASSERT_TRUE(ini.endEdit());
    ASSERT_TRUE(ini.close());
  }
  auto* dialog = host::CreateTableDialog::open(QStringLiteral("newtbl.db"));
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->folderEdit()->text(), QDir(project.path()).absolutePath());
  EXPECT_EQ(dialog->targetPath(), QDir(project.path()).absoluteFilePath("newtbl.DB"));
  EXPECT_GE(dialog->levelChoice()->findText("3.0"), 0);
  dialog->levelChoice()->setCurrentText("4.x");
  dialog->passwordEdit()->setText("sesame");
  dialog->memoSizeChoice()->setValue(40);
  dialog->editor()->setFields({field("Id", FieldType::Short, 0, true),
                               field("Notes", FieldType::Memo), field("Thing", FieldType::Ole)});
  ASSERT_TRUE(dialog->create()) << messages.texts("stop").join("; ").toStdString();

  const QString path = QDir(project.path()).filePath("newtbl.DB");
  ASSERT_TRUE(QFileInfo::exists(path));
  EXPECT_FALSE(QFileInfo::exists(work.file("newtbl.DB")));
  EXPECT_FALSE(host::ForeignTable::open(path)) << "opens without its password";
  host::ForeignOpenOptions withPassword;
  withPassword.password = "sesame";
  auto table = host::ForeignTable::open(path, withPassword);
  ASSERT_TRUE(table) << table.status().message().toStdString();
  EXPECT_EQ((*table)->info().version, "4.x");
  EXPECT_TRUE((*table)->info().encrypted);
  EXPECT_EQ((*table)->definition().fields[1].width, 40);
  EXPECT_EQ((*table)->definition().fields[2].type, FieldType::Ole);
  auto px = PxTable::open(path);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(px->fields()[2].type, 0x0F);

  // A level that lacks a type says so.
  messages.clear();
  auto* old = host::CreateTableDialog::open(QStringLiteral("old.db"));
  old->levelChoice()->setCurrentText("3.5");
  old->editor()->setFields({field("Thing", FieldType::Ole)});
  EXPECT_FALSE(old->create());
  ASSERT_EQ(messages.texts("stop").size(), 1);
  EXPECT_TRUE(messages.texts("stop").first().contains("level 3.5"));
}

}  // namespace
