#include <gtest/gtest.h>

#include <QImage>

#include "paradox/code_page.h"
#include "paradox/foreign_table.h"
#include "paradox/paradox_table.h"
#include "tests/paradox/paradox_test_support.h"
#include "tests/paradox/pxlib_oracle.h"

using host::FieldType;
using host::ForeignOpenOptions;
using host::ForeignTable;

namespace {

struct FixtureCase {
  const char* file;
  const char* version;
  int codePage;
  qint64 rows;
  int fields;
  int keyFields;
  const char* firstField;
  FieldType firstType;
  const char* password;
  int overrideCodePage;
};

const FixtureCase kFixtures[] = {
    {"mtdemo/CUSTOMER.DB", "3.0", 0, 28, 12, 1, "Customer #", FieldType::Alpha, nullptr, 0},
    {"db/CUSTOMER.DB", "7.x", 1252, 20, 10, 1, "CustNo", FieldType::AutoInc, nullptr, 0},
    {"db/HERCULES.DB", "7.x", 1252, 20, 2, 1, "TEMPLATE", FieldType::Alpha, nullptr, 0},
    {"fields/memo.db", "5.x", 850, 2, 2, 1, "Id", FieldType::AutoInc, nullptr, 0},
    {"fields/fmemo.db", "5.x", 850, 2, 2, 1, "Id", FieldType::AutoInc, nullptr, 0},
    {"fields/bcd.db", "5.x", 850, 3, 3, 0, "A", FieldType::Bcd, nullptr, 0},
    {"fields/long.db", "5.x", 850, 3, 2, 1, "Id", FieldType::AutoInc, nullptr, 0},
    {"encrypt/encrypted.db", "5.x", 850, 4, 2, 0, "Id", FieldType::AutoInc, "123", 0},
    {"encrypt/encrypted35.db", "3.5", 0, 2, 2, 0, "A", FieldType::Number, "123", 0},
    {"geog/County.DB", "7.x", 437, 3218, 4, 1, "CountyID", FieldType::Long, nullptr, 0},
    {"rparadox/TypSammlung.DB", "7.x", 1252, 5, 14, 2, "Alpha", FieldType::Alpha, nullptr, 0},
    {"rparadox/biolife.db", "4.x", 437, 28, 8, 1, "Species No", FieldType::Number, nullptr, 0},
    {"rparadox/empty.db", "7.x", 1252, 0, 7, 0, "ID", FieldType::Long, nullptr, 0},
    {"rparadox/of_cp866.db", "4.x", 866, 2197, 19, 0, "Инвентарный номер", FieldType::Alpha,
     nullptr, 0},
    {"rparadox/of.db", "3.5", 0, 2197, 19, 0, "Инвентарный номер", FieldType::Alpha, nullptr, 866},
};

std::unique_ptr<ForeignTable> openFixture(const FixtureCase& c) {
  ForeignOpenOptions options;
  if (c.password) options.password = QString::fromLatin1(c.password);
  options.codePage = c.overrideCodePage;
  auto table = ForeignTable::open(paradoxFixture(c.file), options);
  EXPECT_TRUE(table) << table.status().message().toStdString();
  return table ? std::move(table.value()) : nullptr;
}

QVariantList rowOf(ForeignTable& t, qint64 index) {
  auto row = t.row(index);
  EXPECT_TRUE(row) << row.status().message().toStdString();
  return row ? row.value() : QVariantList();
}

}  // namespace

TEST(ParadoxReader, EveryFixtureOpensWithItsStructureAndReadsEveryRow) {
  SKIP_WITHOUT_FIXTURES();
  for (const FixtureCase& c : kFixtures) {
    SCOPED_TRACE(c.file);
    auto t = openFixture(c);
    if (!t) continue;
    EXPECT_EQ(t->info().format, "Paradox");
    EXPECT_EQ(t->info().version, c.version);
    EXPECT_EQ(t->info().codePage, c.codePage);
    EXPECT_EQ(t->info().encrypted, c.password != nullptr);
    EXPECT_EQ(t->rowCount(), c.rows);
    EXPECT_EQ(t->info().rows, c.rows);
    ASSERT_EQ(t->definition().fields.size(), c.fields);
    EXPECT_EQ(t->definition().keyFields, c.keyFields);
    EXPECT_EQ(t->definition().fields[0].name, QString::fromUtf8(c.firstField));
    EXPECT_EQ(t->definition().fields[0].type, c.firstType);
    for (qint64 i = 0; i < t->rowCount(); ++i) {
      auto row = t->row(i);
      ASSERT_TRUE(row) << "row " << i << ": " << row.status().message().toStdString();
      EXPECT_EQ(row->size(), c.fields);
    }
    EXPECT_FALSE(t->row(t->rowCount()));
  }
}

TEST(ParadoxReader, ValuesMatchWhatTheFixturesHold) {
  SKIP_WITHOUT_FIXTURES();
  struct Expect {
    const char* file;
    const char* password;
    qint64 row;
    int field;
    QVariant value;
  };
  const Expect cases[] = {
      {"fields/bcd.db", nullptr, 0, 0, QString("1.23")},
      {"fields/bcd.db", nullptr, 0, 1, QString("1")},
      {"fields/bcd.db", nullptr, 0, 2, QString("0.123")},
      {"fields/bcd.db", nullptr, 1, 0, QString("-1.23")},
      {"fields/bcd.db", nullptr, 1, 1, QString("-1")},
      {"fields/bcd.db", nullptr, 1, 2, QString("-0.123")},
      {"fields/bcd.db", nullptr, 2, 0, QString("0.00")},
      {"fields/bcd.db", nullptr, 2, 1, QVariant()},
      {"fields/bcd.db", nullptr, 2, 2, QString("0.9999")},
      {"fields/long.db", nullptr, 0, 1, 1},
      {"fields/long.db", nullptr, 1, 1, 2},
      {"fields/long.db", nullptr, 2, 1, QVariant()},
      {"encrypt/encrypted.db", "123", 0, 0, 1},
      {"encrypt/encrypted.db", "123", 0, 1, QString("Value 1")},
      {"encrypt/encrypted.db", "123", 3, 0, 4},
      {"encrypt/encrypted.db", "123", 3, 1, QString("Last one")},
      {"encrypt/encrypted35.db", "123", 0, 0, 1.0},
      {"encrypt/encrypted35.db", "123", 0, 1, QString("Test 1")},
      {"encrypt/encrypted35.db", "123", 1, 1, QString("Test2")},
      {"mtdemo/CUSTOMER.DB", nullptr, 0, 1, QString("Elkins")},
      {"mtdemo/CUSTOMER.DB", nullptr, 0, 9, 0.0},
      {"mtdemo/CUSTOMER.DB", nullptr, 0, 8, QString("1234-5678-9012-3456")},
      {"db/CUSTOMER.DB", nullptr, 0, 0, 1},
      {"db/CUSTOMER.DB", nullptr, 0, 8, QString("Small comment (less 100 symbols)")},
      {"db/CUSTOMER.DB", nullptr, 0, 9, QDate(1996, 2, 2)},
      {"geog/County.DB", nullptr, 3217, 1, QString("Ziebach")},
      {"rparadox/TypSammlung.DB", nullptr, 4, 2, -40.0},
      {"rparadox/TypSammlung.DB", nullptr, 4, 3, -40},
      {"rparadox/TypSammlung.DB", nullptr, 4, 4, -40},
      {"rparadox/TypSammlung.DB", nullptr, 4, 5, QString("-40.000000")},
      {"rparadox/TypSammlung.DB", nullptr, 4, 6, QDate(1999, 9, 9)},
      {"rparadox/TypSammlung.DB", nullptr, 4, 7, QTime(11, 11, 11)},
      {"rparadox/TypSammlung.DB", nullptr, 4, 8, QDateTime(QDate(2003, 6, 10), QTime(11, 11, 11))},
      {"rparadox/TypSammlung.DB", nullptr, 4, 10, true},
      {"rparadox/TypSammlung.DB", nullptr, 1, 10, false},
      {"rparadox/TypSammlung.DB", nullptr, 1, 2, QVariant()},
      {"rparadox/TypSammlung.DB", nullptr, 1, 4, QVariant()},
      {"rparadox/TypSammlung.DB", nullptr, 1, 6, QVariant()},
      {"rparadox/TypSammlung.DB", nullptr, 1, 8, QVariant()},
      {"rparadox/TypSammlung.DB", nullptr, 2, 0, QString("Fünfter Datensatz")},
      {"rparadox/of_cp866.db", nullptr, 0, 3, QString("АП-Т УЗТ-ПЕРЕНОСНОЙ")},
  };
  for (const Expect& c : cases) {
    SCOPED_TRACE(QString("%1 row %2 field %3").arg(c.file).arg(c.row).arg(c.field).toStdString());
    ForeignOpenOptions options;
    if (c.password) options.password = c.password;
    auto t = ForeignTable::open(paradoxFixture(c.file), options);
    ASSERT_TRUE(t) << t.status().message().toStdString();
    const QVariantList row = rowOf(**t, c.row);
    ASSERT_GT(row.size(), c.field);
    EXPECT_EQ(row[c.field].isValid(), c.value.isValid());
    if (c.value.isValid()) {
      EXPECT_EQ(row[c.field].typeId(), c.value.typeId());
      EXPECT_EQ(row[c.field], c.value) << row[c.field].toString().toStdString();
    }
  }
}

TEST(ParadoxReader, FieldNamesAreRecodedFromTheCodePage) {
  SKIP_WITHOUT_FIXTURES();
  auto t = ForeignTable::open(paradoxFixture("rparadox/TypSammlung.DB"));
  ASSERT_TRUE(t);
  QStringList names;
  for (const auto& f : (*t)->definition().fields) names << f.name;
  EXPECT_TRUE(names.contains(QString::fromUtf8("Währung")));
  EXPECT_TRUE(names.contains(QString::fromUtf8("Zähler")));
  EXPECT_TRUE(names.contains(QString::fromUtf8("Binär")));
}

TEST(ParadoxReader, OfWithoutCodePageReadsAsTheOneItIsToldAndMatchesTheCp866Copy) {
  SKIP_WITHOUT_FIXTURES();
  ForeignOpenOptions cp866;
  cp866.codePage = 866;
  auto told = ForeignTable::open(paradoxFixture("rparadox/of.db"), cp866);
  auto stored = ForeignTable::open(paradoxFixture("rparadox/of_cp866.db"));
  ASSERT_TRUE(told);
  ASSERT_TRUE(stored);
  EXPECT_EQ((*told)->info().codePage, 0);
  for (qint64 i : {qint64(0), qint64(1000), qint64(2196)}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rowOf(**told, i), rowOf(**stored, i));
  }
}

TEST(ParadoxReader, MemosComeWholeFromTheRecordAndTheBlobFile) {
  SKIP_WITHOUT_FIXTURES();
  auto t = ForeignTable::open(paradoxFixture("fields/memo.db"));
  ASSERT_TRUE(t);
  EXPECT_EQ(rowOf(**t, 0)[1].toString().size(), 555);
  EXPECT_EQ(rowOf(**t, 1)[1].toString().size(), 12);

  auto formatted = ForeignTable::open(paradoxFixture("fields/fmemo.db"));
  ASSERT_TRUE(formatted);
  for (qint64 i = 0; i < 2; ++i) {
    const QVariant v = rowOf(**formatted, i)[1];
    EXPECT_EQ(v.typeId(), QMetaType::QByteArray);
    EXPECT_FALSE(v.toByteArray().isEmpty());
  }
}

TEST(ParadoxReader, GraphicsAreImagesQtCanLoad) {
  SKIP_WITHOUT_FIXTURES();
  auto t = ForeignTable::open(paradoxFixture("rparadox/biolife.db"));
  ASSERT_TRUE(t);
  for (qint64 i = 0; i < (*t)->rowCount(); ++i) {
    SCOPED_TRACE(i);
    const QByteArray bytes = rowOf(**t, i)[7].toByteArray();
    EXPECT_TRUE(bytes.startsWith("BM"));
    EXPECT_FALSE(QImage::fromData(bytes).isNull());
  }
}

TEST(ParadoxReader, AgreesWithPxlibOnWhatPxlibReadsCorrectly) {
  SKIP_WITHOUT_FIXTURES();
  for (const FixtureCase& c : kFixtures) {
    SCOPED_TRACE(c.file);
    auto ours = openFixture(c);
    auto px = PxTable::open(paradoxFixture(c.file));
    ASSERT_TRUE(ours);
    ASSERT_TRUE(px);
    EXPECT_EQ(px->records(), ours->rowCount());
    const QList<PxField> fields = px->fields();
    ASSERT_EQ(fields.size(), ours->definition().fields.size());
    host::paradox::CodePage codePage(c.overrideCodePage ? c.overrideCodePage
                                                        : (c.codePage ? c.codePage : 437));
    for (int f = 0; f < fields.size(); ++f)
      EXPECT_EQ(codePage.decode(fields[f].name), ours->definition().fields[f].name);
    for (int r = 0; r < px->records(); ++r) {
      const QVariantList row = rowOf(*ours, r);
      for (int f = 0; f < fields.size(); ++f) {
        const QVariant theirs = px->value(r, f);
        const FieldType type = ours->definition().fields[f].type;
        switch (type) {
          case FieldType::Alpha:
            EXPECT_EQ(theirs.isValid() ? codePage.decode(theirs.toByteArray()) : QString(),
                      row[f].toString());
            break;
          case FieldType::Number:
          case FieldType::Money:
            if (row[f].isValid()) {
              EXPECT_DOUBLE_EQ(theirs.toDouble(), row[f].toDouble());
            }
            break;
          case FieldType::Short:
            EXPECT_EQ(theirs, row[f]);
            break;
          case FieldType::Logical:
            EXPECT_EQ(theirs, row[f]);
            break;
          case FieldType::Date:
            if (row[f].isValid()) {
              EXPECT_EQ(QDate::fromJulianDay(theirs.toInt() + 1721425), row[f].toDate());
            }
            break;
          default:
            break;  // pxlib misreads NULLs of these, or needs the .MB
        }
      }
    }
  }
}
