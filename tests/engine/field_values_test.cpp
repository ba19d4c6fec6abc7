#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>

#include "data/project_tables.h"
#include "host/tables/cursor.h"
#include "paradox/field_storage.h"
#include "tests/support/work_dir.h"

using host::FieldType;
using host::Status;
using host::TableCursor;

namespace {

host::TableDef everyType() {
  return {QStringLiteral("ALLTYPES.DB"),
          {{"Key", FieldType::Long, 0},
           {"Alpha", FieldType::Alpha, 20},
           {"Number", FieldType::Number, 0},
           {"Money", FieldType::Money, 0},
           {"Short", FieldType::Short, 0},
           {"Count", FieldType::AutoInc, 0},
           {"Bcd", FieldType::Bcd, 2},
           {"Date", FieldType::Date, 0},
           {"Time", FieldType::Time, 0},
           {"Stamp", FieldType::Timestamp, 0},
           {"Flag", FieldType::Logical, 0},
           {"Memo", FieldType::Memo, 0},
           {"Rich", FieldType::FormattedMemo, 0},
           {"Blob", FieldType::Binary, 0},
           {"Pic", FieldType::Graphic, 0},
           {"Bytes", FieldType::Bytes, 4}},
          1};
}

TEST(FieldValues, DeclaredTypesNameTheFieldTypeAndWidthBothWays) {
  for (const host::FieldDef& field : everyType().fields) {
    SCOPED_TRACE(field.name.toStdString());
    const QString declared = host::storage::declaredType(field);
    EXPECT_FALSE(
        declared.contains(QStringLiteral("INT")) &&
        (declared.contains(QStringLiteral("TEXT")) || declared.startsWith(QStringLiteral("CHAR"))))
        << declared.toStdString();
    const auto back = host::storage::parseDeclaredType(declared);
    ASSERT_TRUE(back.has_value()) << declared.toStdString();
    EXPECT_EQ(back->type, field.type);
    EXPECT_EQ(back->width, field.width);
  }
  for (const char* foreign :
       {"TEXT", "INTEGER", "CHAR", "BYTES_BLOB", "VARCHAR(10)", "", "CHAR(", "CHAR()", "CHAR(1x)",
        "CHAR(10", "CHAR10)", "LONG_INT(4)", "CHAR(99999999999)"}) {
    EXPECT_FALSE(host::storage::parseDeclaredType(QString::fromLatin1(foreign)).has_value())
        << foreign;
  }
}

TEST(FieldValues, ATableOfEveryTypeGivesBackWhatWasAssigned) {
  TempWorkDir dir(TempWorkDir::Contents::Empty);
  ASSERT_TRUE(host::createTable(dir.file(QStringLiteral("ALLTYPES.DB")), everyType()));
  EXPECT_EQ(host::createTable(dir.file(QStringLiteral("ALLTYPES.DB")), everyType()).code(),
            Status::Code::Invalid);

  const QDate date(2024, 2, 29);
  const QTime time(23, 59, 58, 125);
  const QDateTime stamp(date, time);
  const struct {
    const char* field;
    QVariant assigned;
    QVariant expected;
  } cases[] = {
      {"Alpha", QStringLiteral("0042"), QStringLiteral("0042")},
      {"Number", 2.5, 2.5},
      {"Number", QStringLiteral("1.25"), 1.25},
      {"Money", 12.34, 12.34},
      {"Short", -32767, -32767},
      {"Short", QStringLiteral("17"), 17},
      {"Bcd", QStringLiteral("12345678901234567890.12"), QStringLiteral("12345678901234567890.12")},
      {"Date", date, date},
      {"Date", QStringLiteral("2024-02-29"), date},
      {"Date", stamp, date},
      {"Time", time, time},
      {"Time", QStringLiteral("07:08:09"), QTime(7, 8, 9)},
      {"Stamp", stamp, stamp},
      {"Flag", true, true},
      {"Flag", QStringLiteral("False"), false},
      {"Memo", QString(5000, QLatin1Char('m')), QString(5000, QLatin1Char('m'))},
      {"Rich", QByteArray("{\\rtf1}"), QByteArray("{\\rtf1}")},
      {"Blob", QByteArray("\0\1\2", 3), QByteArray("\0\1\2", 3)},
      {"Pic", QByteArray("\x89PNG"), QByteArray("\x89PNG")},
      {"Bytes", QByteArray("abcd"), QByteArray("abcd")},
      {"Alpha", QVariant(), QString()},
      {"Number", QVariant(), QVariant()},
  };
  TableCursor cursor;
  ASSERT_TRUE(cursor.open(QStringLiteral("alltypes.db")));
  cursor.edit();
  int key = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.assigned.toString().left(20).toStdString());
    cursor.end();
    cursor.insertAfterRecord();
    ASSERT_TRUE(cursor.setField(QStringLiteral("Key"), ++key));
    const Status set = cursor.setField(QString::fromLatin1(c.field), c.assigned);
    ASSERT_TRUE(set) << set.message().toStdString();
    ASSERT_TRUE(cursor.endEdit());
    cursor.edit();
    ASSERT_TRUE(cursor.locate(QStringLiteral("Key"), key));
    const QVariant read = cursor.field(QString::fromLatin1(c.field));
    EXPECT_EQ(read, c.expected) << read.toString().left(40).toStdString();
    EXPECT_EQ(cursor.field(QStringLiteral("Count")), QVariant(key)) << "AutoInc numbers each row";
  }
}

TEST(FieldValues, RefusesValuesThatAreNoSuchThing) {
  TempWorkDir dir(TempWorkDir::Contents::Empty);
  ASSERT_TRUE(host::createTable(dir.file(QStringLiteral("ALLTYPES.DB")), everyType()));
  const struct {
    const char* field;
    QVariant assigned;
    Status::Code code;
  } cases[] = {
      {"Date", QStringLiteral("not a date"), Status::Code::Invalid},
      {"Date", QStringLiteral("2023-02-30"), Status::Code::Invalid},
      {"Time", QStringLiteral("25:00"), Status::Code::Invalid},
      {"Short", 40000, Status::Code::Invalid},
      // A Paradox file's blank, so no Short holds it anywhere.
      {"Short", -32768, Status::Code::Invalid},
      {"Key", QStringLiteral("12a"), Status::Code::Invalid},
      {"Number", QStringLiteral("abc"), Status::Code::Invalid},
      {"Flag", QStringLiteral("maybe"), Status::Code::Invalid},
      {"Bytes", QByteArray("abcde"), Status::Code::TooLong},
  };
  TableCursor cursor;
  ASSERT_TRUE(cursor.open(QStringLiteral("ALLTYPES.DB")));
  cursor.edit();
  cursor.insertAfterRecord();
  cursor.setField(QStringLiteral("Key"), 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.assigned.toString().toStdString());
    const Status set = cursor.setField(QString::fromLatin1(c.field), c.assigned);
    EXPECT_EQ(set.code(), c.code);
    EXPECT_TRUE(set.message().contains(QString::fromLatin1(c.field)))
        << set.message().toStdString();
  }
}

TEST(FieldValues, ATimeBecomesTextInTheLocaleFormatWithSecondsAndNoZone) {
  TempWorkDir dir;
  TableCursor cursor;
  ASSERT_TRUE(cursor.open(QStringLiteral("PROJLIST.DB")));
  cursor.edit();
  cursor.insertAfterRecord();
  const QTime time(14, 5, 9);
  ASSERT_TRUE(cursor.setField(QStringLiteral("Time"), time));
  const QString text = cursor.field(QStringLiteral("Time")).toString();
  EXPECT_TRUE(text.contains(QStringLiteral("05")) && text.contains(QStringLiteral("09")))
      << text.toStdString();
  EXPECT_LE(text.size(), 25);
  QString withoutMarks = text;
  withoutMarks.remove(QLocale::system().amText()).remove(QLocale::system().pmText());
  EXPECT_FALSE(withoutMarks.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))))
      << "no time zone: " << text.toStdString();
  ASSERT_TRUE(cursor.setField(QStringLiteral("Date"), QDate(2025, 1, 31)));
  EXPECT_EQ(cursor.field(QStringLiteral("Date")), QVariant(QDate(2025, 1, 31)));
}

}  // namespace
