// A healthy dBASE table opens as what it is, not as a damaged Paradox one,
// and its window shows records marked deleted only on request.
#include <gtest/gtest.h>
#include <shapefil.h>

#include <QAbstractItemModel>
#include <QAction>
#include <QDate>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "host/windows/table_editing.h"
#include "host/windows/table_window.h"
#include "paradox/foreign_table.h"
#include "tests/support/file_bytes.h"
#include "tests/windows/window_test_support.h"

namespace {

// A small table written with shapelib: text in CP866 (language driver 0x26),
// a number, a date and a logical, with a NULL.
QString writeDbase(const QString& path) {
  DBFHandle dbf = DBFCreateEx(QFile::encodeName(path).constData(), "LDID/38");
  EXPECT_NE(dbf, nullptr);
  DBFAddField(dbf, "NAME", FTString, 12, 0);
  DBFAddField(dbf, "AMOUNT", FTDouble, 10, 2);
  DBFAddNativeFieldType(dbf, "DAY", 'D', 8, 0);
  DBFAddNativeFieldType(dbf, "DONE", 'L', 1, 0);
  const QByteArray cyrillic("\x8F\xE0\xA8\xA2\xA5\xE2");  // "Привет" in CP866
  DBFWriteStringAttribute(dbf, 0, 0, cyrillic.constData());
  DBFWriteDoubleAttribute(dbf, 0, 1, 12.5);
  DBFWriteAttributeDirectly(dbf, 0, 2, const_cast<char*>("19991231"));
  DBFWriteLogicalAttribute(dbf, 0, 3, 'T');
  DBFWriteStringAttribute(dbf, 1, 0, "second");
  DBFWriteNULLAttribute(dbf, 1, 1);
  DBFWriteAttributeDirectly(dbf, 1, 2, const_cast<char*>("20240229"));
  DBFWriteLogicalAttribute(dbf, 1, 3, 'F');
  DBFClose(dbf);
  return path;
}

TEST(DbaseTable, AHealthyDbfOpensWithItsFieldsAndValues) {
  QTemporaryDir dir;
  const QString path = writeDbase(dir.filePath("people.dbf"));
  auto table = host::ForeignTable::open(path);
  ASSERT_TRUE(table) << table.status().message().toStdString();
  EXPECT_EQ((*table)->info().format, "dBASE");
  EXPECT_EQ((*table)->info().textCodePage, 866);
  ASSERT_EQ((*table)->rowCount(), 2);
  const auto& fields = (*table)->definition().fields;
  ASSERT_EQ(fields.size(), 4);
  EXPECT_EQ(fields[0].name, "NAME");
  EXPECT_EQ(fields[0].width, 12);
  EXPECT_EQ(fields[2].type, host::FieldType::Date);
  const QVariantList first = (*table)->row(0).value();
  EXPECT_EQ(first[0].toString(), QString::fromUtf8("Привет"));
  EXPECT_DOUBLE_EQ(first[1].toDouble(), 12.5);
  EXPECT_EQ(first[2].toDate(), QDate(1999, 12, 31));
  EXPECT_EQ(first[3].toBool(), true);
  const QVariantList second = (*table)->row(1).value();
  EXPECT_FALSE(second[1].isValid());
  EXPECT_EQ(second[3].toBool(), false);
}

TEST(DbaseTable, ADamagedDbfIsNamedAsOne) {
  QTemporaryDir dir;
  const QString path = writeDbase(dir.filePath("cut.dbf"));
  const QByteArray whole = readFile(path);
  ASSERT_GT(whole.size(), 100);
  writeFile(path, whole.left(40));
  auto table = host::ForeignTable::open(path);
  ASSERT_FALSE(table);
  EXPECT_EQ(table.status().code(), host::Status::Code::Damaged);
}

TEST(DbaseTable, TheWindowShowsDeletedRecordsOnRequest) {
  QTemporaryDir dir;
  const QString path = writeDbase(dir.filePath("people.dbf"));
  DBFHandle dbf = DBFOpen(QFile::encodeName(path).constData(), "rb+");
  ASSERT_NE(dbf, nullptr);
  DBFMarkRecordDeleted(dbf, 0, 1);
  DBFClose(dbf);

  host::TableWindow* window = host::TableWindow::open(path);
  ASSERT_NE(window, nullptr);
  const QAbstractItemModel* rows = window->grid()->model();
  ASSERT_EQ(rows->rowCount(), 1);
  EXPECT_EQ(rows->data(rows->index(0, 0)).toString(), "second");
  auto* shown = window->findChild<QAction*>(QStringLiteral("showDeletedRecords"));
  ASSERT_NE(shown, nullptr);
  shown->trigger();
  rows = window->grid()->model();
  ASSERT_EQ(rows->rowCount(), 2);
  EXPECT_EQ(rows->data(rows->index(0, 0)).toString(), QString::fromUtf8("Привет"));
  const int deleted = rows->columnCount() - 1;
  EXPECT_EQ(rows->headerData(deleted, Qt::Horizontal).toString(), "Deleted");
  window->close();
  delete window;
}

class DbaseWindow : public WindowTest {};

TEST_F(DbaseWindow, F9EditsADbaseTableAndAPostLandsInTheFile) {
  QTemporaryDir dir;
  const QString path = writeDbase(dir.filePath("people.dbf"));
  host::TableWindow* window = host::TableWindow::open(path);
  ASSERT_NE(window, nullptr);
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  QTest::keyClick(window, Qt::Key_F9);
  ASSERT_TRUE(window->editing()->editing())
      << messages.texts("information").join("|").toStdString();
  auto* model = window->grid()->model();
  window->grid()->setCurrentIndex(model->index(1, 0));
  ASSERT_TRUE(model->setData(model->index(1, 0), QStringLiteral("renamed"), Qt::EditRole));
  ASSERT_TRUE(window->editing()->postRow()) << messages.texts("stop").join("|").toStdString();
  auto table = host::ForeignTable::open(path);
  ASSERT_TRUE(table);
  EXPECT_EQ((*table)->row(1).value()[0].toString(), "renamed");
  EXPECT_EQ((*table)->row(0).value()[0].toString(), QString::fromUtf8("Привет"));
}

TEST_F(DbaseWindow, ADbaseTableWithAnIndexFileStaysInViewMode) {
  QTemporaryDir dir;
  const QString path = writeDbase(dir.filePath("people.dbf"));
  writeFile(dir.filePath("people.mdx"), "an index");
  host::TableWindow* window = host::TableWindow::open(path);
  ASSERT_NE(window, nullptr);
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  QTest::keyClick(window, Qt::Key_F9);
  EXPECT_FALSE(window->editing()->editing());
  ASSERT_EQ(messages.texts("information").size(), 1);
  EXPECT_TRUE(messages.texts("information").first().contains("people.mdx"))
      << messages.texts("information").first().toStdString();
}

}  // namespace
