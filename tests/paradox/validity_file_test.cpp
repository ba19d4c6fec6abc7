// The .VAL reader on a real 3.x table's checks and on files made here, the
// picture matcher, and the checker that applies both to a row.
#include "paradox/validity_file.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "host/tables/table_information.h"
#include "paradox/code_page.h"
#include "paradox/lookup_table.h"
#include "paradox/paradox_table.h"
#include "paradox/paradox_writer.h"
#include "paradox/src/picture.h"
#include "paradox/validity_check.h"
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
      {"bytes after its entries", extra,
       "its entries end at byte 246, and the 3 bytes from there to byte 249 (00 00 00) are of "
       "no part known."},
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
      {"*#.##", "12", nullptr},
      {"*{ab}x", "ababab",
       "ababab"
       "x"},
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

TEST(ValidityFile, RequiredAndHowALookupFillsAreTheirOwnBytesNotTheLookupsMarks) {
  auto checks = readChecks(validityBytes(
      1, {{1, false, {}, {}, {}, {}, "NAMES.DB", true}, {2, true, {}, {}, {}, {}, "STATES.DB"}}));
  ASSERT_TRUE(checks) << checks.status().message().toStdString();
  const px::FieldValidity& name = *checks->of(1);
  EXPECT_FALSE(name.required) << "the mark beside a lookup table's is no \"required\"";
  EXPECT_TRUE(name.lookupFillsAll);
  EXPECT_EQ(px::describeValidity(name), "lookup table NAMES.DB, filling all corresponding fields");
  const px::FieldValidity& state = *checks->of(2);
  EXPECT_TRUE(state.required);
  EXPECT_FALSE(state.lookupFillsAll);
}

TEST(ValidityFile, ReferentialIntegrityBeforeTheFieldListIsReadPastOnlyWhereTheHeaderPutsIt) {
  const QByteArray plain = validityBytes(9, kEntries, kFields);
  const qsizetype footer = px::le32(plain.constData() + 0x09);
  QByteArray integrity(0x1E4, '\0');
  integrity[0] = char(1);
  integrity.replace(2, 9, "reference");
  QByteArray pointed = plain.left(footer) + integrity + plain.mid(footer);
  px::putLe32(pointed.data() + 0x09, quint32(footer + integrity.size()));
  px::putLe32(pointed.data() + 0x0D, quint32(footer));
  auto checks = readChecks(pointed);
  ASSERT_TRUE(checks) << checks.status().message().toStdString();
  EXPECT_EQ(checks->fields.size(), 3);
  EXPECT_EQ(checks->of(2)->lookupTable, "STATES.DB");
  EXPECT_TRUE(checks->holdsIntegrity);
  EXPECT_FALSE(readChecks(plain)->holdsIntegrity);
  // Without the header's pointer the same bytes are of no part known.
  px::putLe32(pointed.data() + 0x0D, 0);
  auto unexplained = readChecks(pointed);
  ASSERT_FALSE(unexplained);
  EXPECT_TRUE(unexplained.status().message().contains(
      QStringLiteral("the 484 bytes from there to byte %1 (01 00 72 65 66 65 72 65 6e 63 65 00 00 "
                     "00 00 00 ...)")
          .arg(footer + integrity.size())))
      << unexplained.status().message().toStdString();
}

namespace {

const host::TableDef kTyped{"TYPED.DB",
                            {{"Day", FieldType::Date, 0},
                             {"At", FieldType::Time, 0},
                             {"Stamp", FieldType::Timestamp, 0},
                             {"Qty", FieldType::Short, 0},
                             {"Count", FieldType::Long, 0},
                             {"Year", FieldType::Number, 0},
                             {"Cost", FieldType::Money, 0},
                             {"Amount", FieldType::Bcd, 2},
                             {"Paid", FieldType::Logical, 0}},
                            0};

const QList<px::RawField> kTypedFields = {
    {px::kDate, 4, 0, "Day"},   {px::kTime, 4, 0, "At"},     {px::kTimestamp, 8, 0, "Stamp"},
    {px::kShort, 2, 0, "Qty"},  {px::kLong, 4, 0, "Count"},  {px::kNumber, 8, 0, "Year"},
    {px::kMoney, 8, 0, "Cost"}, {px::kBcd, 17, 2, "Amount"}, {px::kLogical, 1, 0, "Paid"}};

}  // namespace

TEST(ValidityCheck, PicturesOnDatesTimesAndNumbersMatchTheTextAndPostWhatTheTypeReads) {
  struct Case {
    int field;
    const char* picture;
    QVariant value;
    QVariant posted;   // invalid: refused
    const char* said;  // the refusal
  };
  const Case cases[] = {
      {0, "####-##-##", "2001-01-05", QDate(2001, 1, 5), nullptr},
      {0, "####-##-##", "20010105", QDate(2001, 1, 5), nullptr},
      {0, "####-##-##", "2001-13-05", {}, "Day: \"2001-13-05\" is not a date."},
      {0,
       "####-##-##",
       "20011305",
       {},
       "Day: \"2001-13-05\" is not a date (the picture ####-##-## made it of \"20011305\")."},
      {0, "##/##/####", "1/5/2001", {}, "Day: \"1/5/2001\" does not fit the picture ##/##/####."},
      {1, "##:##[:##]", "0930", QTime(9, 30), nullptr},
      {1, "##:##[:##]", "09:30:15", QTime(9, 30, 15), nullptr},
      {1, "##:##", "9:30", {}, "At: \"9:30\" does not fit the picture ##:##."},
      {2, "####-##-##T##:##", "2001-01-05t10:30", QDateTime(QDate(2001, 1, 5), QTime(10, 30)),
       nullptr},
      {3, "[-]*#", "-5", -5, nullptr},
      {3, "*#", "-5", {}, "Qty: \"-5\" does not fit the picture *#."},
      {3, "*#", "40000", {}, "Qty: 40000 does not fit the Short field Qty (-32767 to 32767)."},
      {4, "###", 123, 123, nullptr},
      {4, "###", 1234, {}, "Count: \"1234\" does not fit the picture ###."},
      {4, "*#", " 42 ", 42, nullptr},
      {0, "####-##-##", QDate(1999, 9, 10), QDate(1999, 9, 10), nullptr},
      {0, "####;/##", QDate(1999, 9, 10), {}, nullptr},
      {1, "##:##:##", QTime(11, 11, 11), QTime(11, 11, 11), nullptr},
      {2, "####-##-##T##:##:##", QDateTime(QDate(2003, 6, 10), QTime(11, 11, 11)),
       QDateTime(QDate(2003, 6, 10), QTime(11, 11, 11)), nullptr},
      {5, "####", 1995.0, 1995.0, nullptr},
      {5, "*#.#", 1995.5, 1995.5, nullptr},
      {5, "####", 1995.5, {}, "Year: \"1995.5\" does not fit the picture ####."},
      {6, "*#{.,;,}##", 12.5, 12.5, nullptr},
      {6, "*#[.##]", "12", 12.0, nullptr},
      {6, "*#.##", "12", {}, "Cost: \"12\" does not fit the picture *#.##."},
      {7, "*#.##", "3.14", "3.14", nullptr},
      {7, "#.#", "3.14", {}, "Amount: \"3.14\" does not fit the picture #.#."},
      {8, "{Y,N}", true, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.picture) + " with " + c.value.toString().toStdString());
    auto checks = px::readValidityChecks(
        validityBytes(9, {{c.field, false, {}, {}, {}, c.picture, {}}}, kTypedFields), kTypedFields,
        px::sharedCodePage(1252), QStringLiteral("TYPED.VAL"));
    ASSERT_TRUE(checks) << checks.status().message().toStdString();
    QVariantList row(kTyped.fields.size());
    row[c.field] = c.value;
    auto checked = px::checkValidity(*checks, kTyped, QString(), row, {});
    if (c.posted.isValid()) {
      ASSERT_TRUE(checked) << checked.status().message().toStdString();
      EXPECT_EQ(checked->at(c.field), c.posted);
    } else {
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.status().code(), Status::Code::Refused);
      if (c.said) {
        EXPECT_EQ(checked.status().message().toStdString(), c.said);
      }
    }
  }
}

namespace {

// STOCK.DB's rows look their State up in STATES.DB, which also has a Name,
// a Tax and a Zone; STOCK's Zone is text, STATES' a number.
class LookupFill : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(px::writeTable(dir.filePath(statesName),
                               {"STATES.DB",
                                {{"Code", FieldType::Alpha, 2},
                                 {"Name", FieldType::Alpha, 20},
                                 {"Tax", FieldType::Number, 0},
                                 {"Zone", FieldType::Long, 0}},
                                1},
                               {{"CA", "California", 0.0725, 9}, {"NY", "New York", 0.04, 1}}));
  }
  host::Result<QVariantList> check(bool fillsAll, const QVariantList& row,
                                   const QByteArray& namePicture = "*!") {
    auto checks = readChecks(validityBytes(1, {{2, false, {}, {}, {}, "&&", "STATES.DB", fillsAll},
                                               {1, false, {}, {}, {}, namePicture, {}}}));
    EXPECT_TRUE(checks);
    return px::checkValidity(*checks, def, lookups, row, {});
  }
  QTemporaryDir dir;
  QString statesName = "STATES.DB";
  px::LookupTables lookups{dir.path()};
  const host::TableDef def{"STOCK.DB",
                           {{"Id", FieldType::Long, 0},
                            {"name", FieldType::Alpha, 20},
                            {"State", FieldType::Alpha, 2},
                            {"Tax", FieldType::Number, 0},
                            {"Zone", FieldType::Alpha, 4}},
                           1};
};

}  // namespace

TEST_F(LookupFill, AllCorrespondingFieldsComeFromTheLookupRowAndKeepTheirOwnRules) {
  auto filled = check(true, {7, "typed", "ca", 0.5, "west"});
  ASSERT_TRUE(filled) << filled.status().message().toStdString();
  EXPECT_EQ(*filled, QVariantList({7, "CALIFORNIA", "CA", 0.0725, "west"}))
      << "Name and Tax matched by name (Name's picture applied); Zone of another type kept";
  auto justThis = check(false, {7, "typed", "ca", 0.5, "west"});
  ASSERT_TRUE(justThis) << justThis.status().message().toStdString();
  EXPECT_EQ(*justThis, QVariantList({7, "TYPED", "CA", 0.5, "west"}));
  auto missing = check(true, {7, "typed", "tx", 0.5, "west"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.status().message(), "State: TX is not in the lookup table STATES.DB.");
  auto breaksItsRule = check(true, {7, "typed", "ny", 0.5, "west"}, "*&");
  ASSERT_FALSE(breaksItsRule);
  EXPECT_EQ(breaksItsRule.status().message(), "name: \"New York\" does not fit the picture *&.");
}

TEST(LookupTables, ANameIsFoundInAnyCaseListingTheFolderOnceAndNeverOutsideIt) {
  QTemporaryDir dir;
  writeFile(dir.filePath("STATES.DB"), "x");
  writeFile(dir.filePath("Parts.Db"), "x");
  px::LookupTables lookups(dir.path());
  EXPECT_EQ(lookups.path("STATES.DB").value(), dir.filePath("STATES.DB"));
  EXPECT_EQ(lookups.path("states").value(), dir.filePath("STATES.DB"));
  EXPECT_FALSE(lookups.listed()) << "a name found as given costs no listing";
  EXPECT_EQ(lookups.path("PARTS.DB").value(), dir.filePath("Parts.Db"));
  EXPECT_TRUE(lookups.listed());
  // The folder is not listed again: a table made since is not seen.
  writeFile(dir.filePath("Other.dB"), "x");
  EXPECT_EQ(lookups.path("OTHER.DB").status().code(), Status::Code::NotFound);
  EXPECT_EQ(px::LookupTables(dir.path()).path("OTHER.DB").value(), dir.filePath("Other.dB"));
  for (const char* outside : {"../STATES.DB", "..\\STATES.DB", "/etc/passwd", "C:\\DATA\\STATES.DB",
                              ":WORK:STATES.DB", ".."}) {
    SCOPED_TRACE(outside);
    auto refused = lookups.path(outside);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.status().code(), Status::Code::Refused);
    EXPECT_TRUE(refused.status().message().contains("outside the table's folder"));
  }
}

// A table window's checks are read once and kept while the table and its
// .VAL stay as they were, and read again once the .VAL changes.
TEST(KeptValidityChecks, AreReadOnceAndAgainOnlyWhenTheFileChanges) {
  QTemporaryDir dir;
  const QString path = dir.filePath("STOCK.DB");
  ASSERT_TRUE(px::writeTable(path, {"STOCK.DB", {{"Id", FieldType::Long, 0}}, 1}, {{1}}));
  const QString valPath = dir.filePath("STOCK.VAL");
  const auto atMost = [&](int most) {
    writeFile(valPath, validityBytes(1, {{0, false, {}, encodedLong(most), {}, {}, {}}}));
  };
  atMost(9);
  px::LookupTables lookups(dir.path());
  px::KeptValidityChecks kept(path);
  const auto post = [&](int id) { return kept.check({}, {id}, {1}, lookups); };
  EXPECT_EQ(post(10).status().message(), "Id: 10 is more than the maximum, 9.");
  // Other bytes of the same size and time of change are not read again.
  QFile file(valPath);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  const QDateTime changed = file.fileTime(QFileDevice::FileModificationTime);
  const qint64 size = file.size();
  file.write(QByteArray(int(size), '\x5a'));
  ASSERT_TRUE(file.flush());
  ASSERT_TRUE(file.setFileTime(changed, QFileDevice::FileModificationTime));
  file.close();
  EXPECT_FALSE(px::checkValidity(path, {}, {10}, {1})) << "the file itself is unreadable now";
  EXPECT_EQ(post(10).status().message(), "Id: 10 is more than the maximum, 9.");
  // A .VAL written anew is read anew.
  atMost(20);
  QFile again(valPath);
  ASSERT_TRUE(again.open(QIODevice::ReadWrite));
  ASSERT_TRUE(again.setFileTime(changed.addSecs(5), QFileDevice::FileModificationTime));
  again.close();
  EXPECT_TRUE(post(10)) << post(10).status().message().toStdString();
  EXPECT_EQ(post(21).status().message(), "Id: 21 is more than the maximum, 20.");
  QFile::remove(valPath);
  EXPECT_TRUE(post(21)) << "no .VAL, no checks";
}
