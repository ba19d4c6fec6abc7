// Answers written where the query puts them, as Paradox tables read back
// by pxlib; a chain of queries each reading the answer before it.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "host/export/exact_text.h"
#include "host/query/qbe_answer_file.h"
#include "host/query/qbe_run.h"
#include "paradox/paradox_writer.h"
#include "tests/paradox/pxlib_oracle.h"

using host::FieldType;
using host::Status;
namespace q = host::query;

namespace {

class QbeAnswerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("work"));
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("priv"));
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("out"));
    host::paradox::WriteOptions level4;
    level4.version = host::paradox::versionOfLevel("4.x");
    level4.codePage = 850;
    ASSERT_TRUE(host::paradox::writeTable(
        work("CUST.DB"),
        {"CUST.DB",
         {{"CustNo", FieldType::Number, 0},
          {"Name", FieldType::Alpha, 20},
          {"City", FieldType::Alpha, 20}},
         1},
        {{1.0, "Ann", "Bath"}, {2.0, "Bob", "York"}, {3.0, "Cy", "Bath"}}, level4));
    ASSERT_TRUE(host::paradox::writeTable(work("orders.db"),
                                          {"orders.db",
                                           {{"OrderNo", FieldType::Number, 0},
                                            {"CustNo", FieldType::Number, 0},
                                            {"Amount", FieldType::Money, 0}},
                                           1},
                                          {{10.0, 1.0, 100.0},
                                           {11.0, 1.0, 50.5},
                                           {12.0, 2.0, 75.0},
                                           {13.0, 3.0, 20.0},
                                           {14.0, 3.0, 20.0},
                                           {15.0, 9.0, 5.0}},
                                          level4));
    m_settings.priv = m_dir.filePath("priv");
    m_settings.aliases.insert("OUT", m_dir.filePath("out"));
  }

  QString work(const QString& name) const { return m_dir.filePath("work/" + name); }

  // Runs the query text as a .QBE in work/ and writes its answer where it
  // says; answers the answer table's path.
  host::Result<QString> runAndWrite(const QString& name, const QString& text) {
    const QString path = work(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
      return Status::error(Status::Code::IoError, name);
    file.write(text.toLatin1());
    file.close();
    auto query = q::readQbeFile(path);
    if (!query) return query.status();
    auto where = q::answerPathOf(*query, work(""), m_settings);
    if (!where) return where.status();
    auto answer = q::runQbe(*query, work(""), {}, {}, m_settings);
    if (!answer) return answer.status();
    if (Status written =
            q::writeAnswerTable(**answer, *where, q::inputPathsOf(*query, work(""), m_settings));
        !written)
      return written;
    return *where;
  }

  // The table at `path` as lines of text, after a line of the field names,
  // read by pxlib.
  static QStringList readByPxlib(const QString& path) {
    auto table = PxTable::open(path);
    if (!table) return {"pxlib cannot open " + path};
    QStringList lines;
    QStringList names;
    for (const PxField& field : table->fields()) names << QString::fromLatin1(field.name);
    lines << names.join("|");
    for (int r = 0; r < table->records(); ++r) {
      QStringList values;
      for (int f = 0; f < names.size(); ++f) {
        const QVariant v = table->value(r, f);
        values << (v.typeId() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray())
                                                       : v.toString());
      }
      lines << values.join("|");
    }
    return lines;
  }

  QTemporaryDir m_dir;
  q::QbeSettings m_settings;
};

TEST_F(QbeAnswerTest, AChainOfQueriesReadsEachAnswerByItsFieldNames) {
  auto first = runAndWrite("one.qbe",
                           "Query\r\nANSWER: :PRIV:t1.DB\r\n\r\n"
                           "orders.db | CustNo | Amount |\r\n"
                           "          | Check  | calc sum |\r\n\r\nEndQuery\r\n");
  ASSERT_TRUE(first) << first.status().message().toStdString();
  EXPECT_EQ(*first, m_dir.filePath("priv/t1.DB"));
  EXPECT_EQ(readByPxlib(*first),
            QStringList({"CustNo|Sum of Amount", "1|150.5", "2|75", "3|40", "9|5"}));
  {
    auto table = host::ForeignTable::open(*first);
    ASSERT_TRUE(table);
    EXPECT_EQ((*table)->info().version, "4.x") << "the level of the tables read";
    EXPECT_EQ((*table)->info().codePage, 850) << "the code page of the tables read";
  }
  // The name in another case, the calc named after the fields its
  // elements stand in.
  auto second = runAndWrite("two.qbe",
                            "Query\r\nANSWER: :WORK:T2.DB\r\n\r\n"
                            ":priv:T1.DB | CustNo | Sum of Amount |\r\n"
                            "            | _c     | _s, calc _s / _c |\r\n\r\n"
                            "CUST.DB | CustNo | Name |\r\n"
                            "        | _c     | Check |\r\n\r\nEndQuery\r\n");
  ASSERT_TRUE(second) << second.status().message().toStdString();
  EXPECT_EQ(readByPxlib(*second), QStringList({"Sum of Amount / CustNo|Name", "150.5|Ann",
                                               "37.5|Bob", "13.333333333333334|Cy"}));
  auto third = runAndWrite("three.qbe",
                           "Query\r\nANSWER: :OUT:last\r\n\r\n"
                           ":WORK:t2.db | Name  | Sum of Amount / CustNo |\r\n"
                           "            | Check | >20                    |\r\n\r\nEndQuery\r\n");
  ASSERT_TRUE(third) << third.status().message().toStdString();
  EXPECT_EQ(*third, m_dir.filePath("out/last.DB"));
  EXPECT_EQ(readByPxlib(*third), QStringList({"Name", "Ann", "Bob"}));

  // Run again, the answer is replaced whole.
  auto again = runAndWrite("three.qbe",
                           "Query\r\nANSWER: :OUT:LAST.DB\r\n\r\n"
                           ":WORK:t2.db | Name  |\r\n"
                           "            | Check Cy |\r\n\r\nEndQuery\r\n");
  ASSERT_TRUE(again) << again.status().message().toStdString();
  EXPECT_EQ(*again, m_dir.filePath("out/last.DB")) << "found whatever its case";
  EXPECT_EQ(readByPxlib(*again), QStringList({"Name", "Cy"}));
  EXPECT_EQ(QDir(m_dir.filePath("out")).entryList(QDir::Files), QStringList({"last.DB"}));
}

TEST_F(QbeAnswerTest, AnAnswerNeverReplacesWhatItReadsNorAFileThatIsNoTable) {
  QFile notes(m_dir.filePath("priv/NOTES.DB"));
  ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
  notes.write("not a table");
  notes.close();
  struct Case {
    const char* query;
    Status::Code code;
    const char* says;
  } cases[] = {
      {"Query\r\nANSWER: :WORK:CUST.DB\r\n\r\nCUST.DB | Name |\r\n | Check |\r\n\r\nEndQuery\r\n",
       Status::Code::Refused, "reads that table"},
      {"Query\r\nANSWER: :PRIV:notes.db\r\n\r\nCUST.DB | Name |\r\n | Check |\r\n\r\nEndQuery\r\n",
       Status::Code::Refused, "no Paradox table"},
      {"Query\r\nANSWER: :NOWHERE:a.db\r\n\r\nCUST.DB | Name |\r\n | Check |\r\n\r\nEndQuery\r\n",
       Status::Code::NotFound, ":NOWHERE:"},
      {"Query\r\nANSWER: :PRIV:../work/a.db\r\n\r\nCUST.DB | Name |\r\n | Check "
       "|\r\n\r\nEndQuery\r\n",
       Status::Code::Refused, "not a table's name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    QByteArray before;
    {
      QFile cust(work("CUST.DB"));
      ASSERT_TRUE(cust.open(QIODevice::ReadOnly));
      before = cust.readAll();
    }
    auto ran = runAndWrite("bad.qbe", QString::fromLatin1(c.query));
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.status().code(), c.code) << ran.status().message().toStdString();
    EXPECT_TRUE(ran.status().message().contains(c.says)) << ran.status().message().toStdString();
    QFile cust(work("CUST.DB"));
    ASSERT_TRUE(cust.open(QIODevice::ReadOnly));
    EXPECT_EQ(cust.readAll(), before);
  }
  QFile kept(m_dir.filePath("priv/NOTES.DB"));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "not a table");
}

TEST_F(QbeAnswerTest, AnAnswerTableHoldsEveryValueOfTheRowsASelectionKeeps) {
  // Blanks, text that ends short of its field, every kind of fixed value;
  // the rows taken as the table stores them, and as values where one is
  // damaged.
  ASSERT_TRUE(host::paradox::writeTable(
      work("SHOP.DB"),
      {"SHOP.DB",
       {{"No", FieldType::Long, 0},
        {"Name", FieldType::Alpha, 12},
        {"Day", FieldType::Date, 0},
        {"Price", FieldType::Number, 0},
        {"Sold", FieldType::Logical, 0},
        {"City", FieldType::Alpha, 8}},
       0},
      {{1, "Ann", QDate(2024, 1, 2), 1.5, true, "Bath"},
       {2, QVariant(), QVariant(), QVariant(), QVariant(), "Bath"},
       {3, "Bob", QDate(1999, 12, 31), 2.0, false, "York"},
       {4, "Cy", QDate(1930, 6, 1), -3.25, false, "Bath"}}));
  const QString all =
      "Query\r\nANSWER: :PRIV:ALL.DB\r\n\r\n"
      "SHOP.DB | No | Name | Day | Price | Sold | City |\r\n"
      "        | CheckPlus | CheckPlus | CheckPlus | CheckPlus | CheckPlus | Bath |\r\n\r\n"
      "EndQuery\r\n";
  auto answer = runAndWrite("all.qbe", all);
  ASSERT_TRUE(answer) << answer.status().message().toStdString();
  // pxlib gives a date as its day and a blank one as the least long.
  EXPECT_EQ(readByPxlib(*answer), QStringList({"No|Name|Day|Price|Sold", "1|Ann|738887|1.5|true",
                                               "2||-2147483648||", "4|Cy|704704|-3.25|false"}));
  // Sorted and each once.
  auto names = runAndWrite("names.qbe",
                           "Query\r\nANSWER: :PRIV:NAMES.DB\r\n\r\n"
                           "SHOP.DB | Name | City |\r\n        | Check | Bath |\r\n\r\n"
                           "EndQuery\r\n");
  ASSERT_TRUE(names) << names.status().message().toStdString();
  EXPECT_EQ(readByPxlib(*names), QStringList({"Name", "", "Ann", "Cy"}));

  // Day 9999999 in the fourth record.
  QFile shop(work("SHOP.DB"));
  ASSERT_TRUE(shop.open(QIODevice::ReadWrite));
  QByteArray bytes = shop.readAll();
  const int recordSize = quint8(bytes[0]) | quint8(bytes[1]) << 8;
  const int headerSize = quint8(bytes[2]) | quint8(bytes[3]) << 8;
  bytes.replace(headerSize + 6 + 3 * recordSize + 4 + 12, 4, QByteArray("\x80\x98\x96\x7F", 4));
  ASSERT_TRUE(shop.seek(0));
  ASSERT_EQ(shop.write(bytes), bytes.size());
  shop.close();
  auto damaged = runAndWrite("all.qbe", all);
  ASSERT_FALSE(damaged) << "the damaged date is not written as a date";
  EXPECT_TRUE(damaged.status().message().contains("Day")) << damaged.status().message().toStdString();
  EXPECT_EQ(readByPxlib(*answer).size(), 4) << "the answer before is kept whole";
}

TEST(QbeAliasFile, NamesFoldersAndSaysWhichLineDoesNotRead) {
  QTemporaryDir dir;
  QFile file(dir.filePath("aliases"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("# the shop's folders\n:Shop: = data/shop\nARCHIVE=/srv/archive\n\n");
  file.close();
  auto aliases = q::readAliasFile(dir.filePath("aliases"));
  ASSERT_TRUE(aliases) << aliases.status().message().toStdString();
  EXPECT_EQ(aliases->value("SHOP"), dir.filePath("data/shop"));
  EXPECT_EQ(aliases->value("ARCHIVE"), "/srv/archive");
  ASSERT_TRUE(file.open(QIODevice::Append));
  file.write("just a folder\n");
  file.close();
  aliases = q::readAliasFile(dir.filePath("aliases"));
  ASSERT_FALSE(aliases);
  EXPECT_TRUE(aliases.status().message().contains("line 5"))
      << aliases.status().message().toStdString();
}

}  // namespace
