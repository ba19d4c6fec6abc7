// Tables whose header names no code page, or one their text is not in, are
// read in the one their text is in, and say so.
#include "paradox/code_page_guess.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "paradox/code_page.h"
#include "paradox/paradox_rewrite.h"
#include "paradox/paradox_table.h"
#include "paradox/paradox_writer.h"
#include "tests/paradox/paradox_test_support.h"
#include "tests/paradox/post_test_support.h"
#include "tests/support/file_bytes.h"

namespace {

namespace px = host::paradox;
using host::FieldType;

const QStringList kNotes = {
    QString::fromUtf8("Получено вчера от поставщика"),
    QString::fromUtf8("Ёлка и щётка на складе"),
    QString::fromUtf8("Принят на баланс 28.06.2001"),
    QString::fromUtf8("Отметка о списании"),
};

// A table of Cyrillic notes written in `written`, its header then made to
// name `named` (0: none) with the 'ascii' driver.
QString notesTable(const QString& dir, int written, int named) {
  const QString path = QDir(dir).filePath("NOTES.DB");
  px::WriteOptions options;
  options.codePage = written;
  options.headerCodePage = named;
  const host::TableDef def{
      "NOTES.DB",
      {{"Id", FieldType::Short, 0}, {QString::fromUtf8("Заметка"), FieldType::Alpha, 40}},
      1};
  QList<QVariantList> rows;
  for (int i = 0; i < kNotes.size(); ++i) rows << QVariantList{i + 1, kNotes[i]};
  return px::writeTable(path, def, rows, options) ? path : QString();
}

TEST(CodePageGuess, TextIsReadInTheCodePageItIsInAndTheTableSaysSo) {
  const struct {
    const char* name;
    int written;
    int named;
    const char* notice;  // empty: none
  } cases[] = {
      {"Windows Cyrillic, header says 936", 1251, 936,
       "Text read as CP1251: the header names CP936, in which it does not read as text."},
      {"DOS Cyrillic, no code page, 'ascii' driver", 866, 0,
       "Text read as CP866: the header names none."},
      {"Windows Cyrillic, no code page", 1251, 0, "Text read as CP1251: the header names none."},
      {"Windows Cyrillic as the header says", 1251, 1251, ""},
      {"DOS Cyrillic as the header says", 866, 866, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString path = notesTable(dir.path(), c.written, c.named);
    ASSERT_FALSE(path.isEmpty());
    const QByteArray before = readFile(path);
    auto table = px::ParadoxTable::open(path);
    ASSERT_TRUE(table);
    EXPECT_EQ((*table)->textCodePage(), c.written);
    EXPECT_EQ((*table)->info().codePage, c.named);
    EXPECT_EQ((*table)->info().notice, QString::fromUtf8(c.notice));
    EXPECT_EQ((*table)->definition().fields[1].name, QString::fromUtf8("Заметка"));
    for (int i = 0; i < kNotes.size(); ++i)
      EXPECT_EQ((*table)->row(i).value()[1].toString(), kNotes[i]);
    // Another may still be chosen.
    host::ForeignOpenOptions other;
    other.codePage = 437;
    auto asked = px::ParadoxTable::open(path, other);
    ASSERT_TRUE(asked);
    EXPECT_EQ((*asked)->textCodePage(), 437);
    EXPECT_TRUE((*asked)->info().notice.isEmpty());
    // What was found is never written into the header by a rewrite.
    QTemporaryDir out;
    ASSERT_TRUE(px::rewriteTable(path, **table, px::samePlan((*table)->definition()), out.path()));
    const QByteArray after = readFile(out.filePath("NOTES.DB"));
    EXPECT_EQ(px::le16(after.constData() + 0x6A), c.named);
    EXPECT_EQ(readFile(path), before);
  }
}

TEST(CodePageGuess, OfDbWithoutItsDriversCodeIsStillReadAsCp866) {
  SKIP_WITHOUT_FIXTURES();
  QTemporaryDir dir;
  const QString path = copyFamily("rparadox/of.db", dir.path());
  QByteArray bytes = readFile(path);
  bytes[0x29] = 0;  // 'ascii': no code page of its own
  writeFile(path, bytes);
  auto table = px::ParadoxTable::open(path);
  ASSERT_TRUE(table);
  EXPECT_EQ((*table)->textCodePage(), 866);
  EXPECT_EQ((*table)->info().notice, QStringLiteral("Text read as CP866: the header names none."));
  EXPECT_EQ((*table)->definition().fields[0].name, QString::fromUtf8("Инвентарный номер"));
}

TEST(CodePageGuess, TablesThatReadWellAreLeftAsTheyAre) {
  SKIP_WITHOUT_FIXTURES();
  for (const char* name : {"rparadox/TypSammlung.DB", "zakazky/zakazky.db", "rparadox/biolife.db",
                           "rparadox/of_cp866.db", "db/CUSTOMER.DB", "fields/memo.db"}) {
    SCOPED_TRACE(name);
    auto table = px::ParadoxTable::open(paradoxFixture(name));
    ASSERT_TRUE(table);
    EXPECT_EQ((*table)->textCodePage(), (*table)->info().codePage);
    EXPECT_FALSE((*table)->info().notice.contains("Text read as"));
  }
  // ASCII reads alike in every code page: nothing to choose.
  EXPECT_FALSE(px::betterCodePage("Plain words only", 936));
  EXPECT_DOUBLE_EQ(px::readability("Plain", 437), 1.0);
}

}  // namespace
