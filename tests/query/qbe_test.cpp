// Saved queries run over small tables the tests make, each answer worked
// out by hand.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "host/export/exact_text.h"
#include "host/query/qbe_run.h"
#include "host/query/qbe_scan.h"
#include "paradox/paradox_writer.h"

using host::FieldType;
using host::Status;

namespace {

class QbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host::paradox::writeTable(
        m_dir.filePath("CUST.DB"),
        {"CUST.DB",
         {{"CustNo", FieldType::Long, 0},
          {"Name", FieldType::Alpha, 20},
          {"City", FieldType::Alpha, 20}},
         1},
        {{1, "Ann", "Bath"}, {2, "Bob", "York"}, {3, "Cy", "Bath"}, {4, "Di", QVariant()}}));
    ASSERT_TRUE(host::paradox::writeTable(m_dir.filePath("orders.db"),
                                          {"orders.db",
                                           {{"OrderNo", FieldType::Long, 0},
                                            {"CustNo", FieldType::Long, 0},
                                            {"Amount", FieldType::Money, 0},
                                            {"Placed", FieldType::Date, 0}},
                                           1},
                                          {{10, 1, 100.0, QDate(1999, 1, 5)},
                                           {11, 1, 50.5, QDate(1999, 12, 31)},
                                           {12, 2, 75.0, QDate(2000, 2, 1)},
                                           {13, 3, 20.0, QDate(2001, 1, 1)},
                                           {14, 3, 20.0, QDate(2001, 1, 2)},
                                           {15, 9, 5.0, QDate(2002, 1, 1)}}));
  }

  // The answer as lines of exact text, fields joined by "|", after a line
  // of the field names.
  host::Result<QStringList> run(const QString& body, const host::query::QbeSettings& settings = {},
                                const QString& head = "ANSWER: :PRIV:ANSWER.DB\r\n") {
    const QString text = "Query\r\n" + head + "\r\n" + body + "\r\nEndQuery\r\n";
    const QString path = m_dir.filePath("q.qbe");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
      return Status::error(Status::Code::IoError, "q.qbe");
    file.write(text.toLatin1().replace("\n", "\r\n").replace("\r\r\n", "\r\n"));
    file.close();
    auto answer = host::query::runQbeFile(path, {}, {}, settings);
    if (!answer) return answer.status();
    QStringList lines;
    QStringList names;
    for (const host::FieldDef& field : (*answer)->definition().fields) names << field.name;
    lines << names.join("|");
    for (qint64 i = 0; i < (*answer)->rowCount(); ++i) {
      auto row = (*answer)->row(i);
      if (!row) return row.status();
      QStringList texts;
      for (int f = 0; f < row->size(); ++f)
        texts << host::exporting::exactText((*answer)->definition().fields[f], row->at(f));
      lines << texts.join("|");
    }
    return lines;
  }

  QTemporaryDir m_dir;
};

TEST_F(QbeTest, AnswersMatchWhatTheQueryAsks) {
  struct Case {
    const char* name;
    const char* query;
    QStringList answer;
  } cases[] = {
      {"check: unique, sorted, blank first",
       "CUST.DB | City |\n | Check |\n",
       {"City", "", "Bath", "York"}},
      {"checkplus: every row in table order",
       "cust.db | City |\n | CheckPlus |\n",
       {"City", "Bath", "York", "Bath", ""}},
      {"checkdescending",
       "CUST.DB | Name |\n | CheckDescending |\n",
       {"Name", "Di", "Cy", "Bob", "Ann"}},
      {"checkgroup groups as check does",
       "CUST.DB | City |\n | CheckGroup |\n",
       {"City", "", "Bath", "York"}},
      {"a condition beside a check",
       "CUST.DB | Name | City |\n | Check | Bath |\n",
       {"Name", "Ann", "Cy"}},
      {"patterns joined by or", "CUST.DB | Name |\n | Check A.. or ..y |\n", {"Name", "Ann", "Cy"}},
      {"a condition with a check in one entry",
       "orders.db | OrderNo | Amount |\n | Check | >=50, <100 |\n",
       {"OrderNo", "11", "12"}},
      {"dates as the query writes them",
       "orders.db | OrderNo | Placed |\n | Check | <=12/31/1999 |\n",
       {"OrderNo", "10", "11"}},
      {"not and blank",
       "CUST.DB | Name | City |\n | Check | not blank, not York |\n",
       {"Name", "Ann", "Cy"}},
      {"blank", "CUST.DB | Name | City |\n | Check | blank |\n", {"Name", "Di"}},
      {"rows of one table are or",
       "CUST.DB | Name | City |\n | Check | York |\n | Check | blank |\n",
       {"Name", "Bob", "Di"}},
      {"a join by example element, duplicates dropped",
       "CUST.DB | CustNo | Name |\n | _c | Check |\n\norders.db | CustNo | Amount |\n | _c | Check "
       "|\n",
       {"Name|Amount", "Ann|50.5", "Ann|100", "Bob|75", "Cy|20"}},
      {"a join keeping duplicates",
       "CUST.DB | CustNo | Name |\n | _c | Check |\n\norders.db | CustNo | Amount |\n | _c | "
       "CheckPlus |\n",
       {"Name|Amount", "Ann|100", "Ann|50.5", "Bob|75", "Cy|20", "Cy|20"}},
      {"a self-join: the orders of order 10's customer",
       "orders.db | OrderNo | CustNo |\n | 10 | _c |\n\norders.db | OrderNo | CustNo |\n | Check | "
       "_c |\n",
       {"OrderNo", "10", "11"}},
      {"a comparison with an example element",
       "orders.db | OrderNo | Amount |\n | 12 | _a |\n\norders.db | OrderNo | Amount |\n | Check | "
       ">_a |\n",
       {"OrderNo", "10"}},
      {"sum grouped by the checked field",
       "orders.db | CustNo | Amount |\n | Check | calc sum as Total |\n",
       {"CustNo|Total", "1|150.5", "2|75", "3|40", "9|5"}},
      {"count is unique unless all",
       "orders.db | CustNo | Amount |\n | Check 3 | calc count |\n",
       {"CustNo|Count of Amount", "3|1"}},
      {"count all",
       "orders.db | CustNo | Amount |\n | Check 3 | calc count all |\n",
       {"CustNo|Count of Amount", "3|2"}},
      {"average, min and max of the whole table",
       "orders.db | OrderNo | Amount | Placed |\n | calc count all | calc average | calc max |\n",
       {"Count of OrderNo|Average of Amount|Max of Placed", "6|45.083333333333336|2002-01-01"}},
      {"min", "orders.db | Amount |\n | calc min as Least |\n", {"Least", "5"}},
      {"calc on example elements",
       "orders.db | OrderNo | Amount |\n | Check <12 | _a, calc _a * 2 + 1 as Twice |\n",
       {"OrderNo|Twice", "10|201", "11|102"}},
      {"an outer join keeps the customer without orders",
       "CUST.DB | CustNo | Name |\n | _c! | Check |\n\norders.db | CustNo |\n | _c |\n",
       {"Name", "Ann", "Bob", "Cy", "Di"}},
      {"an outer join leaves the other table's fields blank",
       "CUST.DB | CustNo | Name |\n | _c! | Check |\n\norders.db | CustNo | Amount |\n | _c | "
       "Check |\n",
       {"Name|Amount", "Ann|50.5", "Ann|100", "Bob|75", "Cy|20", "Di|"}},
      {"an outer join on the second table",
       "orders.db | CustNo | OrderNo |\n | _c | Check >12 |\n\nCUST.DB | CustNo | Name |\n | _c! "
       "| Check |\n",
       {"OrderNo|Name", "|Ann", "|Bob", "|Di", "13|Cy", "14|Cy"}},
      {"several rows per table: two questions, their answers together",
       "CUST.DB | CustNo | Name | City |\n | _a | Check | Bath |\n | _b | Check | York |\n\n"
       "orders.db | CustNo | Amount |\n | _a | >60 |\n | _b | <100 |\n",
       {"Name", "Ann", "Bob"}},
      {"several rows per table summarised together",
       "CUST.DB | CustNo | City |\n | _a | Check Bath |\n | _b | Check York |\n\n"
       "orders.db | CustNo | Amount |\n | _a | calc sum |\n | _b | calc sum |\n",
       {"City|Sum of Amount", "Bath|190.5", "York|75"}},
      {"only: the customers whose orders are all of 50 or more",
       "orders.db | Amount |\nset | _a, >=50 |\n\norders.db | CustNo | Amount |\n | Check | only "
       "_a "
       "|\n",
       {"CustNo", "1", "2"}},
      {"no: the customers with no order of 50 or more",
       "orders.db | Amount |\nset | _a, >=50 |\n\norders.db | CustNo | Amount |\n | Check | no _a "
       "|\n",
       {"CustNo", "3", "9"}},
      {"every: the customers with an order of each amount in the set",
       "orders.db | Amount |\nset | _a, 20 or 5 |\n\norders.db | CustNo | Amount |\n | Check | "
       "every _a |\n",
       {"CustNo"}},
      {"exactly",
       "orders.db | Amount |\nset | _a, 20 |\n\norders.db | CustNo | Amount |\n | Check | exactly "
       "_a |\n",
       {"CustNo", "3"}},
      {"groupby groups by a field the answer does not show",
       "orders.db | Amount |\nset | _a, >=50 |\n\norders.db | CustNo | Amount |\n | _c, groupby | "
       "only _a |\n\nCUST.DB | CustNo | City |\n | _c | Check |\n",
       {"City", "Bath", "York"}},
      {"calc joins text",
       "CUST.DB | Name | City |\n | Check _n | Bath, _t, calc _n + \" of \" + _t as Who |\n",
       {"Name|Who", "Ann|Ann of Bath", "Cy|Cy of Bath"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = run(QString::fromUtf8(c.query));
    ASSERT_TRUE(answer) << answer.status().message().toStdString();
    EXPECT_EQ(*answer, c.answer) << answer->join(" / ").toStdString();
  }
}

TEST_F(QbeTest, FieldOrderAndSortOverrideTheAnswersOrder) {
  auto answer =
      run("FIELDORDER: CUST.DB->\"City\", CUST.DB->\"Name\"\nSORT: CUST.DB->\"City\"\n\n"
          "CUST.DB | Name | City |\n | CheckPlus | CheckPlus |\n");
  ASSERT_TRUE(answer) << answer.status().message().toStdString();
  EXPECT_EQ(*answer, QStringList({"City|Name", "Bath|Ann", "York|Bob", "Bath|Cy", "|Di"}))
      << "CheckPlus keeps table order even with SORT:";
  answer =
      run("FIELDORDER: CUST.DB->\"City\", CUST.DB->\"Name\"\nSORT: CUST.DB->\"Name\"\n\n"
          "CUST.DB | Name | City |\n | CheckDescending | Check |\n");
  ASSERT_TRUE(answer) << answer.status().message().toStdString();
  EXPECT_EQ(*answer, QStringList({"City|Name", "|Di", "Bath|Cy", "York|Bob", "Bath|Ann"}));
}

// FIELDORDER: and SORT: name a field by its number as well as by its name: a
// table's field after the table's name, the answer's column alone or after
// the answer's name (SORT: counting the answer's columns in their new order).
TEST_F(QbeTest, FieldOrderAndSortTakeFieldsByNumber) {
  const char* const plus = "CUST.DB | Name | City |\n | CheckPlus | CheckPlus |\n";
  const char* const check = "CUST.DB | Name | City |\n | Check | Check |\n";
  const QStringList cityFirst = {"City|Name", "Bath|Ann", "York|Bob", "Bath|Cy", "|Di"};
  const QStringList byCity = {"Name|City", "Di|", "Ann|Bath", "Cy|Bath", "Bob|York"};
  struct Case {
    const char* lists;
    const char* body;
    QStringList answer;
  } cases[] = {
      {"FIELDORDER: CUST.DB->3, CUST.DB->2", plus, cityFirst},
      {"FIELDORDER: 2, 1", plus, cityFirst},
      {"FIELDORDER: 2,\n            1", plus, cityFirst},
      {"FIELDORDER: :WORK:cust->3", plus, cityFirst},
      {"FIELDORDER: ANSWER.DB->2, CUST.DB->\"Name\"", plus, cityFirst},
      {"SORT: CUST.DB->3", check, byCity},
      {"SORT: 2", check, byCity},
      {"FIELDORDER: CUST.DB->3\nSORT: 2", check, cityFirst},
      {"FIELDORDER: CUST.DB->3\nSORT: 1", check,
       {"City|Name", "|Di", "Bath|Ann", "Bath|Cy", "York|Bob"}},
      {"FIELDORDER: orders.db->3, CUST.DB->2",
       "CUST.DB | CustNo | Name |\n | _c | Check |\n\norders.db | CustNo | Amount |\n"
       " | _c | Check |\n",
       {"Amount|Name", "20|Cy", "50.5|Ann", "75|Bob", "100|Ann"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lists);
    auto answer = run(QString::fromUtf8(c.lists) + "\n\n" + QString::fromUtf8(c.body));
    ASSERT_TRUE(answer) << answer.status().message().toStdString();
    EXPECT_EQ(*answer, c.answer) << answer->join(" / ").toStdString();
  }
}

TEST_F(QbeTest, AFieldOrderOrSortTheAnswerLacksIsRefusedSayingWhy) {
  struct Case {
    const char* lists;
    const char* says;
  } cases[] = {
      {"FIELDORDER: CUST.DB->4", "Line 4: FIELDORDER: CUST.DB->4: CUST.DB has 3 fields, so it "
                                 "has no field 4"},
      {"SORT: 3", "Line 4: SORT: 3: the answer has 2 fields, so it has no field 3"},
      {"FIELDORDER: 1\nSORT: ANSWER.DB->7", "Line 5: SORT: ANSWER.DB->7: the answer has 2 "
                                             "fields"},
      {"FIELDORDER: CUST.DB->1", "Line 4: FIELDORDER: CUST.DB->1: CustNo is not in the answer"},
      {"SORT: CUST.DB->\"CustNo\"", "Line 4: SORT: CUST.DB->\"CustNo\": is not in the answer"},
      {"FIELDORDER: NOPE.DB->1", "Line 4: FIELDORDER: NOPE.DB->1: names no table of the query"},
      {"FIELDORDER: 2, CUST.DB->3", "named already"},
      {"FIELDORDER: CUST.DB->0", "Line 4: \"CUST.DB->0\" is no field's number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lists);
    auto answer = run(QString::fromUtf8(c.lists) +
                      "\n\nCUST.DB | Name | City |\n | Check | Check |\n");
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.status().message().contains(QString::fromUtf8(c.says)))
        << answer.status().message().toStdString();
  }
}

// A selection over a table of many blocks, its text compared as stored
// bytes in the table's code page, against the answer worked out row by row.
TEST_F(QbeTest, ASelectionOverManyBlocksAnswersEveryRowThatMeetsIt) {
  constexpr int kRows = 3000;
  const QStringList cities = {QString::fromUtf8("Z\u00fcrich"), "York", "Yorker", "Bath"};
  QList<QVariantList> rows;
  for (int i = 0; i < kRows; ++i)
    rows << QVariantList{i + 1, i % 5 == 4 ? QVariant() : QVariant(cities[i % 5 % 4]),
                         QDate(2000, 1, 1).addDays(i)};
  ASSERT_TRUE(host::paradox::writeTable(
      m_dir.filePath("MANY.DB"),
      {"MANY.DB",
       {{"Id", FieldType::Long, 0}, {"City", FieldType::Alpha, 6}, {"Day", FieldType::Date, 0}},
       1},
      rows));
  auto expected = [&](const std::function<bool(int)>& taken) {
    QStringList lines{"Id|Day"};
    for (int i = 0; i < kRows; ++i)
      if (taken(i))
        lines << QString("%1|%2").arg(i + 1).arg(
            QDate(2000, 1, 1).addDays(i).toString(Qt::ISODate));
    return lines;
  };
  struct Case {
    const char* name;
    QString entries;
    QStringList answer;
  } cases[] = {
      {"text beyond ASCII", QString::fromUtf8("Z\u00fcrich"),
       expected([](int i) { return i % 5 == 0; })},
      {"equal text, not a longer one", "York", expected([](int i) { return i % 5 == 1; })},
      {"a text longer than the field holds nothing", "Yorkers",
       expected([](int) { return false; })},
      {"a pattern", "Yo..", expected([](int i) { return i % 5 == 1 || i % 5 == 2; })},
      {"blank", "blank", expected([](int i) { return i % 5 == 4; })},
      {"not, blanks included", "not York", expected([](int i) { return i % 5 != 1; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer =
        run("MANY.DB | Id | City | Day |\n | CheckPlus | " + c.entries + " | CheckPlus |\n");
    ASSERT_TRUE(answer) << answer.status().message().toStdString();
    EXPECT_EQ(*answer, c.answer) << answer->mid(0, 6).join(" / ").toStdString();
  }
  auto unique = run("MANY.DB | City | Id |\n | CheckDescending | >2990 |\n");
  ASSERT_TRUE(unique) << unique.status().message().toStdString();
  EXPECT_EQ(*unique,
            QStringList({"City", QString::fromUtf8("Z\u00fcrich"), "Yorker", "York", "Bath", ""}))
      << "each city of the last rows once, sorted down: " << unique->join(" / ").toStdString();

  // An export on several threads reads the answer through readings of it.
  for (const char* query : {"MANY.DB | Id | City |\r\n | CheckPlus | York |\r\n",
                            "MANY.DB | City | Id |\r\n | Check | >2990 |\r\n"}) {
    SCOPED_TRACE(query);
    auto parsed = host::query::parseQbe(QByteArray("Query\r\nANSWER: :PRIV:ANSWER.DB\r\n\r\n") +
                                        query + "\r\nEndQuery\r\n");
    ASSERT_TRUE(parsed);
    auto answer = host::query::runQbe(*parsed, m_dir.path());
    ASSERT_TRUE(answer);
    const host::TableOpener readings = host::query::readingsOf(**answer);
    ASSERT_TRUE(readings);
    auto reading = readings();
    ASSERT_TRUE(reading);
    ASSERT_EQ((*reading)->rowCount(), (*answer)->rowCount());
    for (qint64 i = 0; i < (*answer)->rowCount(); ++i)
      EXPECT_EQ((*reading)->row(i).value(), (*answer)->row(i).value()) << "row " << i;
  }
}

TEST_F(QbeTest, WhatIsNotSupportedIsRefusedWithTheLineAndTheWord) {
  const auto before = QDir(m_dir.path()).entryList(QDir::Files);
  struct Case {
    const char* name;
    const char* query;
    Status::Code code;
    const char* says;
  } cases[] = {
      {"changeto", "CUST.DB | Name |\n | Ann, changeto Anne |\n", Status::Code::Refused,
       "CHANGETO"},
      {"delete", "CUST.DB | Name |\nDelete | Ann |\n", Status::Code::Refused, "DELETE"},
      {"insert", "CUST.DB | Name |\ninsert | Zed |\n", Status::Code::Refused, "INSERT"},
      {"a set operator", "CUST.DB | Name |\n | Check only |\n", Status::Code::Unsupported,
       "\"only\""},
      {"a condition that does not parse", "orders.db | OrderNo |\n | Check >x |\n",
       Status::Code::Unsupported, "is not a number"},
      {"a field the table lacks", "CUST.DB | Nickname |\n | Check |\n", Status::Code::Unsupported,
       "Nickname"},
      {"a row no element pairs with a row of the other table",
       "CUST.DB | CustNo | Name |\n | _a | Check |\n | _b | Check |\n\norders.db | CustNo |\n | "
       "_a |\n",
       Status::Code::Invalid, "unrelated questions"},
      {"an element bound nowhere", "CUST.DB | CustNo |\n | Check >_z |\n",
       Status::Code::Unsupported, "_z"},
      {"a table that is missing", "GONE.DB | Name |\n | Check |\n", Status::Code::NotFound,
       "GONE.DB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = run(QString::fromUtf8(c.query));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.status().code(), c.code) << answer.status().message().toStdString();
    EXPECT_TRUE(answer.status().message().contains(QString::fromUtf8(c.says)))
        << answer.status().message().toStdString();
    EXPECT_TRUE(answer.status().message().contains("Line "))
        << answer.status().message().toStdString();
  }
  QStringList after = QDir(m_dir.path()).entryList(QDir::Files);
  after.removeAll("q.qbe");
  EXPECT_EQ(after, before) << "nothing was written";
}

// A row too wide for one block goes on in the next under the same table's
// name: one image, never a second copy of the table joined to the first.
TEST_F(QbeTest, ContinuedBlocksAreOneImage) {
  struct Case {
    const char* name;
    const char* query;
    QStringList answer;
  } cases[] = {
      {"a join over a continued row",
       "orders.db | OrderNo | CustNo |\n | Check | _c |\n\norders.db | Amount |\n | Check |\n\n"
       "CUST.DB | CustNo | Name |\n | _c | Check |\n",
       {"OrderNo|Amount|Name", "10|100|Ann", "11|50.5|Ann", "12|75|Bob", "13|20|Cy", "14|20|Cy"}},
      {"a summary over a continued row",
       "orders.db | CustNo |\n | Check |\n\nORDERS.DB | Amount |\n | calc sum |\n",
       {"CustNo|Sum of Amount", "1|150.5", "2|75", "3|40", "9|5"}},
      {"the continued block's condition holds for the same rows",
       "orders.db | OrderNo |\n | Check |\n\norders.db | Amount |\n | >60 |\n",
       {"OrderNo", "10", "12"}},
      {"two rows go on in two rows",
       "orders.db | OrderNo | CustNo |\n | Check | 1 |\n | Check | 3 |\n\n"
       "orders.db | Amount |\n | >60 |\n | >60 |\n",
       {"OrderNo", "10"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = run(QString::fromUtf8(c.query));
    ASSERT_TRUE(answer) << answer.status().message().toStdString();
    EXPECT_EQ(*answer, c.answer) << answer->join(" / ").toStdString();
  }
}

TEST_F(QbeTest, ImagesNoElementLinksAreRefused) {
  const char* queries[] = {
      "CUST.DB | Name |\n | Check |\n\norders.db | Amount |\n | Check |\n",
      "orders.db | OrderNo |\n | Check |\n\norders.db | OrderNo |\n | 10 |\n",
      "CUST.DB | CustNo | Name |\n | _c | Check |\n\norders.db | CustNo |\n | _c |\n\n"
      "CUST.DB | City |\n | Check |\n\nCUST.DB | City |\n | Bath |\n",
  };
  for (const char* query : queries) {
    SCOPED_TRACE(query);
    auto answer = run(QString::fromUtf8(query));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.status().code(), Status::Code::Invalid);
    EXPECT_TRUE(answer.status().message().contains("unrelated questions"))
        << answer.status().message().toStdString();
  }
}

TEST_F(QbeTest, OptionsAreTakenOrRefusedByName) {
  auto answer = run("CUST.DB | Name | City |\n | Check | York |\n", {},
                    "ANSWER: :PRIV:ANSWER.DB\r\nOPTIONS: NO AUXILIARY TABLES\r\n");
  ASSERT_TRUE(answer) << answer.status().message().toStdString();
  EXPECT_EQ(*answer, QStringList({"Name", "Bob"}));
  answer = run("CUST.DB | Name |\n | Check |\n", {}, "OPTIONS: NO SUCH THING\r\n");
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.status().message().contains("Line 2: \"NO SUCH THING\""))
      << answer.status().message().toStdString();
}

// A calc without `as` is named as the answer table names it, so that a
// query reading that answer finds the field.
TEST_F(QbeTest, CalculatedFieldsAreNamedByTheirText) {
  struct Case {
    const char* query;
    QStringList answer;
  } cases[] = {
      {"orders.db | OrderNo | Amount |\n | Check <12 | _a, calc _a * 2 |\n",
       {"OrderNo|Amount * 2", "10|200", "11|101"}},
      {"orders.db | OrderNo | CustNo | Amount |\n | Check 13 | _c | _a, calc _a   /  _c |\n",
       {"OrderNo|Amount / CustNo", "13|6.666666666666667"}},
      {"orders.db | OrderNo | Amount |\n | Check 10 | _a, calc _a + 1, calc _a + 1 |\n",
       {"OrderNo|Amount + 1|Amount + 1_1", "10|101|101"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    auto answer = run(QString::fromUtf8(c.query));
    ASSERT_TRUE(answer) << answer.status().message().toStdString();
    EXPECT_EQ(*answer, c.answer) << answer->join(" / ").toStdString();
  }
}

TEST_F(QbeTest, TildeVariablesTakeTheValuesGiven) {
  struct Case {
    const char* query;
    QHash<QString, QString> values;
    QStringList answer;
  } cases[] = {
      {"CUST.DB | Name | City |\n | Check | ~town |\n", {{"TOWN", "Bath"}}, {"Name", "Ann", "Cy"}},
      {"orders.db | OrderNo | Amount |\n | Check | >~Least |\n",
       {{"LEAST", "50"}},
       {"OrderNo", "10", "11", "12"}},
      {"orders.db | OrderNo | Amount |\n | Check | _a, calc _a * ~rate as Paid |\n",
       {{"RATE", "2"}},
       {"OrderNo|Paid", "10|200", "11|101", "12|150", "13|40", "14|40", "15|10"}},
      // A value is only a value: it never adds a condition of its own.
      {"CUST.DB | Name | City |\n | Check | ~town |\n", {{"TOWN", "Bath or York"}}, {"Name"}},
      {"CUST.DB | Name | City |\n | Check | ~town |\n", {{"TOWN", "blank"}}, {"Name"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    host::query::QbeSettings settings;
    settings.variables = c.values;
    auto answer = run(QString::fromUtf8(c.query), settings);
    ASSERT_TRUE(answer) << answer.status().message().toStdString();
    EXPECT_EQ(*answer, c.answer) << answer->join(" / ").toStdString();
  }
  auto missing = run("CUST.DB | Name | City |\n | Check | ~town |\n");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.status().message().contains("~town"))
      << missing.status().message().toStdString();
}

TEST_F(QbeTest, FindGivesTheFirstRecordItSelects) {
  struct Case {
    const char* query;
    const char* table;
    qint64 row;
  } cases[] = {
      {"orders.db | Amount |\nfind | 20 |\n", "orders.db", 3},
      {"orders.db | Amount |\nfind | >1000 |\n", "orders.db", -1},
      {"CUST.DB | CustNo | City |\nfind | _c | Bath |\n\norders.db | CustNo | Amount |\n | _c | "
       "<30 |\n",
       "CUST.DB", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const QString text =
        "Query\r\n\r\n" + QString::fromUtf8(c.query).replace("\n", "\r\n") + "\r\nEndQuery\r\n";
    auto query = host::query::parseQbe(text.toLatin1());
    ASSERT_TRUE(query) << query.status().message().toStdString();
    ASSERT_TRUE(host::query::findsRow(*query));
    auto found = host::query::findQbe(*query, m_dir.path());
    ASSERT_TRUE(found) << found.status().message().toStdString();
    EXPECT_EQ(found->table, m_dir.filePath(c.table));
    EXPECT_EQ(found->row, c.row);
  }
}

// Every comparison, blank and not blank, in a field of every type that
// compares, by a condition and by an example element of another row.
TEST_F(QbeTest, EveryComparisonInEveryFieldType) {
  ASSERT_TRUE(host::paradox::writeTable(
      m_dir.filePath("TYPES.DB"),
      {"TYPES.DB",
       {{"Id", FieldType::Long, 0},
        {"S", FieldType::Short, 0},
        {"N", FieldType::Number, 0},
        {"M", FieldType::Money, 0},
        {"D", FieldType::Date, 0},
        {"T", FieldType::Time, 0},
        {"TS", FieldType::Timestamp, 0},
        {"L", FieldType::Logical, 0},
        {"A", FieldType::Alpha, 10},
        {"Memo", FieldType::Memo, 10}},
       1},
      {{1, 5, 1.5, 10.0, QDate(2000, 1, 1), QTime(8, 0), QDateTime(QDate(2000, 1, 1), QTime(8, 0)),
        true, "apple", "one"},
       {2, -3, 2.5, 20.0, QDate(2001, 6, 30), QTime(12, 30),
        QDateTime(QDate(2001, 6, 30), QTime(12, 30)), false, "Banana", "two"},
       {3, QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
        QVariant(), QVariant()}}));
  struct Case {
    const char* field;
    const char* condition;
    QStringList ids;
  } cases[] = {
      {"S", "<0", {"2"}},
      {"S", ">=5", {"1"}},
      {"S", "<>5", {"2"}},
      {"S", "blank", {"3"}},
      {"S", "not blank", {"1", "2"}},
      {"N", "=2.5", {"2"}},
      {"N", "1..2", {"1"}},
      {"M", ">10", {"2"}},
      {"M", "<=10", {"1"}},
      {"D", "<1/1/2001", {"1"}},
      {"D", ">=2001-06-30", {"2"}},
      {"D", "blank", {"3"}},
      {"T", ">9:00", {"2"}},
      {"T", "<=8:00 AM", {"1"}},
      {"TS", ">1/1/2000", {"2"}},
      {"TS", "1/1/2000", {"1"}},
      {"L", "true", {"1"}},
      {"L", "no", {"2"}},
      {"L", "not blank", {"1", "2"}},
      {"A", ">B", {"1", "2"}},
      {"A", "<B", {}},
      {"A", "Banana", {"2"}},
      {"A", "not Banana", {"1", "3"}},
      {"A", "blank", {"3"}},
      {"Memo", "t..", {"2"}},
      {"Memo", "blank", {"3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.condition);
    auto answer = run(QString("TYPES.DB | Id | %1 |\n | Check | %2 |\n").arg(c.field, c.condition));
    ASSERT_TRUE(answer) << answer.status().message().toStdString();
    EXPECT_EQ(answer->mid(1), c.ids) << answer->join(" / ").toStdString();
  }
  // The same comparisons with the value of another row, bound to an
  // element: row 2's against row 1's; a blank compares with nothing.
  for (const char* field : {"S", "N", "M", "D", "T", "TS", "A"}) {
    SCOPED_TRACE(field);
    auto answer =
        run(QString("TYPES.DB | Id | %1 |\n | 1 | _v |\n\nTYPES.DB | Id | %1 |\n | Check | "
                    "<>_v |\n")
                .arg(field));
    ASSERT_TRUE(answer) << answer.status().message().toStdString();
    EXPECT_EQ(answer->mid(1), QStringList({"2"})) << answer->join(" / ").toStdString();
  }
}

TEST(QbeFile, TextThatIsNoQuerySaysWhichLine) {
  struct Case {
    const char* text;
    const char* says;
  } cases[] = {
      {"Select * from x\r\n", "Line 1"},
      {"Query\r\n\r\nCUST.DB | Name |\r\n | Check |\r\n", "EndQuery"},
      {"Query\r\nCUST.DB | Name |\r\n | Check | extra |\r\nEndQuery\r\n", "Line 3"},
      {"Query\r\nFIELDORDER: CUST.DB\r\nEndQuery\r\n", "Line 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto query = host::query::parseQbe(c.text);
    ASSERT_FALSE(query);
    EXPECT_TRUE(query.status().message().contains(QString::fromUtf8(c.says)))
        << query.status().message().toStdString();
  }
}

}  // namespace
