// The .VAL reader on a real 3.x table's checks and on files made here, the
// picture matcher, and the checker that applies both to a row.
#include "host/tables/paradox/validity_file.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QTemporaryDir>

#include "host/tables/paradox/code_page.h"
#include "host/tables/paradox/paradox_table.h"
#include "host/tables/paradox/paradox_writer.h"
#include "host/tables/paradox/picture.h"
#include "host/tables/paradox/validity_check.h"
#include "host/tables/table_information.h"
#include "tests/paradox/paradox_test_support.h"
#include "tests/paradox/validity_bytes.h"
#include "tests/support/file_bytes.h"

using host::FieldType;
using host::Status;
namespace px = host::paradox;

namespace {

const QList<px::RawField> kFields = {
    {px::kLong, 4, 0, "Id"}, {px::kAlpha, 10, 0, "Name"}, {px::kAlpha, 2, 0, "State"}};

host::Result<px::ValidityChecks> readChecks(const QByteArray& bytes) {
  return px::readValidityChecks(bytes, kFields, px::sharedCodePage(1252),
                                QStringLiteral("PARTS.VAL"));
}

const QList<ValidityEntry> kEntries = {
    {0, true, encodedLong(1), encodedLong(100), encodedLong(5), {}, {}},
    {1, false, {}, {}, encodedAlpha("none", 10), "!*@", {}},
    {2, true, {}, {}, {}, "&&", "STATES.DB"},
};

}  // namespace

TEST(ValidityFile, TheChecksOfARealTableAreReadFieldByField) {
  SKIP_WITHOUT_FIXTURES();
  const QString table = paradoxFixture("mtdemo/CUSTOMER.DB");
  auto opened = px::ParadoxTable::open(table);
  ASSERT_TRUE(opened) << opened.status().message().toStdString();
  auto checks = px::loadValidityChecks(table, (*opened)->header().fields,
                                       px::sharedCodePage((*opened)->textCodePage()));
  ASSERT_TRUE(checks) << checks.status().message().toStdString();
  EXPECT_EQ(checks->version, 1);
  EXPECT_EQ(checks->fields.size(), 11);
  const QMap<int, QString> pictures = {{0, "*!"},
                                       {1, "!*@"},
                                       {2, "!*@"},
                                       {3, "!*[{ ,.,(,;,}*{ ,.,(,;,}!,@]"},
                                       {4, "!*[{ ,.,(,;,}*{ ,.,(,;,}!,@]"},
                                       {5, "&&"},
                                       {6, "#####[-####]"},
                                       {7, "###-###{#,-####}"}};
  for (const px::FieldValidity& rules : checks->fields) {
    SCOPED_TRACE(rules.field);
    EXPECT_EQ(rules.picture, pictures.value(rules.field));
    EXPECT_FALSE(rules.required);
    EXPECT_FALSE(rules.minimum.isValid() || rules.maximum.isValid() ||
                 rules.defaultValue.isValid() || !rules.lookupTable.isEmpty());
  }
  EXPECT_EQ(checks->of(11), nullptr) << "the last field has no entry";
}

TEST(ValidityFile, EachRuleIsReadInBothLayouts) {
  for (const int version : {1, 9}) {
    SCOPED_TRACE(version);
    auto checks = readChecks(validityBytes(version, kEntries, kFields));
    ASSERT_TRUE(checks) << checks.status().message().toStdString();
    ASSERT_EQ(checks->fields.size(), 3);
    const px::FieldValidity& id = *checks->of(0);
    EXPECT_TRUE(id.required);
    EXPECT_EQ(id.minimum, 1);
    EXPECT_EQ(id.maximum, 100);
    EXPECT_EQ(id.defaultValue, 5);
    const px::FieldValidity& name = *checks->of(1);
    EXPECT_FALSE(name.required);
    EXPECT_EQ(name.picture, "!*@");
    EXPECT_EQ(name.defaultValue, "none");
    const px::FieldValidity& state = *checks->of(2);
    EXPECT_EQ(state.lookupTable, "STATES.DB");
    EXPECT_EQ(state.picture, "&&");
    EXPECT_EQ(px::describeValidity(state), "required; picture &&; lookup table STATES.DB");
  }
}

TEST(ValidityFile, ALaterFileNamesFieldsByItsOwnListMatchedByName) {
  // The file's list has State first: its entry 0 is the table's field 2.
  const QList<px::RawField> listed = {kFields[2], kFields[0]};
  auto checks = readChecks(validityBytes(9, {{0, true, {}, {}, {}, {}, {}}}, listed));
  ASSERT_TRUE(checks) << checks.status().message().toStdString();
  ASSERT_EQ(checks->fields.size(), 1);
  EXPECT_EQ(checks->fields[0].field, 2);

  // A field renamed since is found by its number while its type is the same.
  QList<px::RawField> renamed = kFields;
  renamed[2].name = "Region";
  auto byNumber = readChecks(validityBytes(9, {{2, true, {}, {}, {}, {}, {}}}, renamed));
  ASSERT_TRUE(byNumber) << byNumber.status().message().toStdString();
  EXPECT_EQ(byNumber->fields[0].field, 2);
  renamed[2].type = px::kDate;
  EXPECT_FALSE(readChecks(validityBytes(9, {{2, true, {}, {}, {}, {}, {}}}, renamed)));

  // A field the list gives another type than the table's is a stale file.
  QList<px::RawField> retyped = listed;
  retyped[0].type = px::kLong;
  auto stale = readChecks(validityBytes(9, {{0, true, {}, {}, {}, {}, {}}}, retyped));
  EXPECT_EQ(stale.status().code(), Status::Code::Damaged);
}

TEST(ValidityFile, ADamagedFileIsRefusedWithItsReasonAndNeverReadPastItsEnd) {
  const QByteArray good = validityBytes(1, kEntries);
  const QByteArray later = validityBytes(9, kEntries, kFields);
  struct Case {
    const char* name;
    QByteArray bytes;
    const char* says;
  };
  QByteArray tooMany = good;
  tooMany[2] = char(4);
  QByteArray foreignField = good;
  foreignField[0x35] = char(7);
  QByteArray openPicture = good;
  openPicture.chop(1);
  openPicture += 'x';
  QByteArray farFooter = later;
  px::putLe32(farFooter.data() + 0x09, 0x7FFFFFF0u);
  QByteArray extra = good + QByteArray(3, '\0');
  const Case cases[] = {
      {"cut inside the header", good.left(20), "only 20 bytes"},
      {"more entries than it holds", tooMany, "entry 4 of 4"},
      {"a field the table lacks", foreignField, "field the table does not have"},
      {"a picture without its end", openPicture, "does not end"},
      {"a field list past its end", farFooter, "byte 2147483632"},
      {"bytes after its entries", extra, "entries end at byte"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto checks = readChecks(c.bytes);
    ASSERT_FALSE(checks);
    EXPECT_EQ(checks.status().code(), Status::Code::Damaged);
    EXPECT_TRUE(checks.status().message().contains("PARTS.VAL"));
    EXPECT_TRUE(checks.status().message().contains(c.says))
        << checks.status().message().toStdString();
  }
  // Every cut of either layout is refused, none read past its end.
  for (const QByteArray& whole : {good, later}) {
    for (qsizetype length = 0; length < whole.size(); ++length)
      EXPECT_FALSE(readChecks(whole.left(length))) << length;
  }
  QByteArray unknown = good;
  unknown[1] = char(0x20);
  EXPECT_EQ(readChecks(unknown).status().code(), Status::Code::Unsupported);
}

TEST(Picture, ValuesAreMatchedConvertedAndCompleted) {
  struct Case {
    const char* picture;
    const char* value;
    const char* made;  // null: refused
  };
  const Case cases[] = {
      {"#&#&#&", "1a2b3c", "1A2B3C"},
      {"#&#&#&", "1a2b33", nullptr},
      {"#####[-####]", "12345", "12345"},
      {"#####[-####]", "12345-6789", "12345-6789"},
      {"#####[-####]", "123456789", "12345-6789"},
      {"#####[-####]", "1234", nullptr},
      {"*!", "c001 x", "C001 X"},
      {"{Yes,No}", "yes", "Yes"},
      {"{Yes,No}", "N", "No"},
      {"{Yes,No}", "Maybe", nullptr},
      {"(###)###-####", "4085551234", "(408)555-1234"},
      {"###-###{#,-####}", "555-1234", "555-1234"},
      {"###-###{#,-####}", "4155551234", "415-555-1234"},
      {"&&", "c1", nullptr},
      {"~~~", "ABC", "abc"},
      {"??", "a1", nullptr},
      {"@@", "a1", "a1"},
      {"*3#", "123", "123"},
      {"*3#", "1234", nullptr},
      {"#;#", "5#", "5#"},
      {"!*[{ ,.,(,;,}*{ ,.,(,;,}!,@]", "john o'neil, jr.", "John O'neil, Jr."},
      {"*#[.##]", "12.50", "12.50"},
      {"*#[.##]", "", ""},
      {"A,B", "b", "B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.picture) + " with " + c.value);
    auto made = px::applyPicture(c.picture, c.value);
    ASSERT_TRUE(made) << made.status().message().toStdString();
    if (c.made)
      EXPECT_EQ(made->value_or("(refused)"), c.made);
    else
      EXPECT_FALSE(made->has_value()) << made->value().toStdString();
  }
}

TEST(Picture, APictureThatCannotBeReadOrTakesTooLongIsInvalid) {
  for (const char* picture : {"[##", "##}", "#;", "*", "{a,*}", "*99999#"}) {
    SCOPED_TRACE(picture);
    auto made = px::applyPicture(picture, "12");
    ASSERT_FALSE(made);
    EXPECT_EQ(made.status().code(), Status::Code::Invalid);
    EXPECT_TRUE(made.status().message().contains(picture));
  }
  // The longest value an Alpha field holds is matched; a longer one is not tried.
  auto longest = px::applyPicture("*!", QString(255, 'a'));
  ASSERT_TRUE(longest);
  EXPECT_EQ(longest->value_or(""), QString(255, 'A'));
  EXPECT_FALSE(px::applyPicture("*!", QString(256, 'a')));
  // Nested repeats over a value that cannot fit would take exponential time.
  auto made = px::applyPicture("*[*[*[*[#]]]]x", QString(60, '1') + "y");
  EXPECT_TRUE(!made || !made->has_value());
}

TEST(ValidityCheck, OnlyChangedFieldsAreCheckedAndANewRowTakesDefaults) {
  auto checks = readChecks(validityBytes(
      1, {{0, true, {}, encodedLong(9), encodedLong(5), {}, {}}, {1, true, {}, {}, {}, "&&", {}}}));
  ASSERT_TRUE(checks);
  const host::TableDef def{
      "PARTS.DB",
      {{"Id", FieldType::Long, 0}, {"Name", FieldType::Alpha, 10}, {"State", FieldType::Alpha, 2}},
      1};
  // A new row: the blank Id takes its default, the picture upper-cases.
  auto inserted = px::checkValidity(*checks, def, {}, {QVariant(), "ca", QVariant()}, {});
  ASSERT_TRUE(inserted) << inserted.status().message().toStdString();
  EXPECT_EQ(*inserted, QVariantList({5, "CA", QVariant()}));
  // An old row whose stored Name breaks the picture may still change its Id.
  const QVariantList stored = {3, "c1", QVariant()};
  auto updated = px::checkValidity(*checks, def, {}, {4, "c1", QVariant()}, stored);
  ASSERT_TRUE(updated) << updated.status().message().toStdString();
  auto tooLarge = px::checkValidity(*checks, def, {}, {10, "c1", QVariant()}, stored);
  ASSERT_FALSE(tooLarge);
  EXPECT_EQ(tooLarge.status().message(), "Id: 10 is more than the maximum, 9.");
  // Blanking a required field of an old row is refused; no default fills it.
  auto blanked = px::checkValidity(*checks, def, {}, {QVariant(), "c1", QVariant()}, stored);
  ASSERT_FALSE(blanked);
  EXPECT_EQ(blanked.status().message(), "Id: a value is required.");
}

TEST(ValidityFile, InformationListsEachFieldsRulesOrWhyTheyCannotBeRead) {
  QTemporaryDir dir;
  const QString table = dir.filePath("PARTS.DB");
  ASSERT_TRUE(px::writeTable(
      table,
      {"PARTS.DB",
       {{"Id", FieldType::Long, 0}, {"Name", FieldType::Alpha, 10}, {"State", FieldType::Alpha, 2}},
       1},
      {}));
  writeFile(dir.filePath("PARTS.VAL"), validityBytes(1, kEntries));
  auto opened = px::ParadoxTable::open(table);
  ASSERT_TRUE(opened);
  auto fieldLines = [&] {
    QStringList lines;
    for (const auto& [label, value] : host::tableInformation(**opened, table)) {
      if (label == "Field" || label == "Validity checks") lines << value;
    }
    return lines;
  };
  EXPECT_EQ(fieldLines(), QStringList({"in PARTS.VAL (246 bytes)",
                                       "Id: Long (required; minimum 1; maximum 100; default 5)",
                                       "Name: Alpha 10 (default none; picture !*@)",
                                       "State: Alpha 2 (required; picture &&; lookup table "
                                       "STATES.DB)"}));
  writeFile(dir.filePath("PARTS.VAL"), validityBytes(1, kEntries).left(100));
  const QStringList damaged = fieldLines();
  EXPECT_TRUE(damaged.first().startsWith("PARTS.VAL cannot be read as validity checks"))
      << damaged.first().toStdString();
  EXPECT_EQ(damaged.last(), "State: Alpha 2");
}

TEST(ValidityCheck, ARequiredAutoincrementLeftBlankIsGivenItsNumberByThePost) {
  auto checks = readChecks(validityBytes(1, {{0, true, {}, {}, {}, {}, {}}}));
  ASSERT_TRUE(checks);
  host::TableDef def{"PARTS.DB",
                     {{"Id", FieldType::AutoInc, 0},
                      {"Name", FieldType::Alpha, 10},
                      {"State", FieldType::Alpha, 2}},
                     1};
  EXPECT_TRUE(px::checkValidity(*checks, def, {}, {QVariant(), "a", "b"}, {}));
  def.fields[0].type = FieldType::Long;
  EXPECT_FALSE(px::checkValidity(*checks, def, {}, {QVariant(), "a", "b"}, {}));
}

TEST(ValidityCheck, AWholeNumbersPictureIsMatchedAgainstItsDigits) {
  auto checks = readChecks(validityBytes(1, {{0, false, {}, {}, {}, "###", {}}}));
  ASSERT_TRUE(checks);
  const host::TableDef def{
      "PARTS.DB",
      {{"Id", FieldType::Long, 0}, {"Name", FieldType::Alpha, 10}, {"State", FieldType::Alpha, 2}},
      1};
  EXPECT_TRUE(px::checkValidity(*checks, def, {}, {123, "a", "b"}, {}));
  auto refused = px::checkValidity(*checks, def, {}, {1234, "a", "b"}, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.status().message(), "Id: \"1234\" does not fit the picture ###.");
}
