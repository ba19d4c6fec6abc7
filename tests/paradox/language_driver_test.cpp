#include "paradox/language_driver.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "paradox/code_page.h"
#include "paradox/code_page_names.h"
#include "paradox/paradox_format.h"
#include "paradox/paradox_rewrite.h"
#include "paradox/paradox_table.h"
#include "paradox/paradox_writer.h"
#include "tests/paradox/paradox_test_support.h"
#include "tests/paradox/pxlib_oracle.h"
#include "tests/support/file_bytes.h"

namespace px = host::paradox;
using host::FieldType;

namespace {

TEST(LanguageDriver, EveryFamilyNamesItsCodePageAndOrderWhateverTheCase) {
  const struct {
    const char* name;
    int codePage;
    const char* locale;  // nullptr: byte order
  } cases[] = {
      {"ascii", 437, nullptr},  {"DBWINUS0", 1252, nullptr}, {"intl", 437, "root"},
      {"INTL850", 850, "root"}, {"nordan", 865, "da"},       {"nordan40", 865, "da"},
      {"swedfin", 437, "sv"},   {"ANSIINTL", 1252, "root"},  {"ansii850", 1252, "root"},
      {"ANSISWFN", 1252, "sv"}, {"DBWINWE0", 1252, "root"},  {"blrom800", px::kHpRoman8, nullptr},
      {"BLLT1DE0", 1252, "de"}, {"DB866RU0", 866, "ru"},     {"cyrr", 866, "ru"},
      {"ancyrr", 1251, "ru"},   {"grcp437", 737, "el"},      {"angreek1", 1253, "el"},
      {"turk", 857, "tr"},      {"ANTURK", 1254, "tr"},      {"hebrew", 862, "he"},
      {"ANHEBREW", 1255, "he"}, {"japan", 932, "ja"},        {"china", 936, "zh"},
      {"korea", 949, "ko"},     {"taiwan", 950, "zh_Hant"},  {"czech", 852, "cs"},
      {"anczech", 1250, "cs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const px::LanguageDriver* driver = px::languageDriverNamed(c.name);
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->codePage, c.codePage);
    if (c.locale)
      EXPECT_STREQ(driver->order.locale, c.locale);
    else
      EXPECT_TRUE(driver->order.byBytes());
  }
  EXPECT_EQ(px::languageDriverNamed("klingon"), nullptr);
  // A byte several drivers share names no code page unless they agree.
  EXPECT_STREQ(px::languageDriverOfSortByte(0xC0)->name, "cyrr");
  EXPECT_EQ(px::languageDriverOfSortByte(0), nullptr);  // 'ascii' 437 and Turkish 857
}

TEST(LanguageDriver, TablesThatNameNoCodePageAreReadInTheirDriversOne) {
  SKIP_WITHOUT_FIXTURES();
  // of.db (3.5) names no code page and no driver, only the driver's byte.
  auto of = px::ParadoxTable::open(paradoxFixture("rparadox/of.db"));
  ASSERT_TRUE(of);
  EXPECT_EQ((*of)->info().codePage, 0);
  EXPECT_EQ((*of)->textCodePage(), 866);
  EXPECT_EQ((*of)->definition().fields[0].name, QString::fromUtf8("Инвентарный номер"));
  auto old = px::ParadoxTable::open(paradoxFixture("mtdemo/CUSTOMER.DB"));
  ASSERT_TRUE(old);
  EXPECT_EQ((*old)->textCodePage(), 437);
}

// A 7.x table whose header names no code page and the HP Roman-8 driver.
QString romanTable(const QString& dir) {
  const QString path = QDir(dir).filePath("ROMAN.DB");
  px::WriteOptions options;
  options.codePage = px::kHpRoman8;
  options.headerCodePage = 0;
  const host::TableDef def{"ROMAN.DB", {{"Name", FieldType::Alpha, 20}}, 1};
  if (!px::writeTable(path, def, {{QString::fromUtf8("Š½ƒ¶")}, {QStringLiteral("Zed")}}, options))
    return {};
  QByteArray bytes = readFile(path);
  const qsizetype at = bytes.indexOf(QByteArray("ascii\0\0\0", 8));
  if (at < 0) return {};
  bytes.replace(at, 8, "BLROM800");
  writeFile(path, bytes);
  return path;
}

TEST(LanguageDriver, ARewriteKeepsAHeaderThatNamesNoCodePageAsItWas) {
  QTemporaryDir dir;
  const QString path = romanTable(dir.path());
  ASSERT_FALSE(path.isEmpty());
  const QByteArray before = readFile(path);
  ASSERT_EQ(px::le16(before.constData() + 0x6A), 0);
  auto table = px::ParadoxTable::open(path);
  ASSERT_TRUE(table);
  EXPECT_EQ((*table)->textCodePage(), px::kHpRoman8);
  // Byte order, as the driver sorts: "Zed" before 0xEB.
  EXPECT_EQ((*table)->row(1).value()[0].toString(), QString::fromUtf8("Š½ƒ¶"));
  QTemporaryDir out;
  auto names = px::rewriteTable(path, **table, px::samePlan((*table)->definition()), out.path());
  ASSERT_TRUE(names) << names.status().message().toStdString();
  const QByteArray after = readFile(out.filePath("ROMAN.DB"));
  EXPECT_EQ(px::le16(after.constData() + 0x6A), 0);
  EXPECT_TRUE(after.contains("BLROM800"));
  // The text's bytes are kept: Roman-8's, not CP437's.
  EXPECT_TRUE(after.contains(QByteArray("\xEB\xF8\xBE\xF4")));
  auto pxlib = PxTable::open(out.filePath("ROMAN.DB"));
  ASSERT_TRUE(pxlib);
  EXPECT_EQ(pxlib->records(), 2);
}

TEST(CodePageNames, TheNamesUsersKnowAreTakenCaseBlindAndOthersRefused) {
  const struct {
    const char* name;
    int codePage;
  } cases[] = {
      {"roman8", px::kHpRoman8},
      {"HP-Roman8", px::kHpRoman8},
      {"cp866", 866},
      {"IBM866", 866},
      {"866", 866},
      {"windows-1251", 1251},
      {"CP1251", 1251},
      {"win1251", 1251},
      {"latin1", 28591},
      {"Latin-2", 28592},
      {"ISO-8859-5", 28595},
      {"850", 850},
      {"KOI8-R", 20866},
      {" cyrr ", 866},
      {"ANSII850", 1252},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(px::codePageNamed(c.name), c.codePage);
  }
  for (const char* unknown : {"", "klingon", "cp9999", "utf-8", "latin11"}) {
    SCOPED_TRACE(unknown);
    EXPECT_FALSE(px::codePageNamed(unknown));
  }
}

}  // namespace
