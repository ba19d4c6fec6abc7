// Saved queries run over small tables the tests make, each answer worked
// out by hand.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "host/export/exact_text.h"
#include "host/query/qbe_run.h"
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
  host::Result<QStringList> run(const QString& body) {
    const QString text = "Query\r\nANSWER: :PRIV:ANSWER.DB\r\n\r\n" + body + "\r\nEndQuery\r\n";
    const QString path = m_dir.filePath("q.qbe");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
      return Status::error(Status::Code::IoError, "q.qbe");
    file.write(text.toLatin1().replace("\n", "\r\n").replace("\r\r\n", "\r\n"));
    file.close();
    auto answer = host::query::runQbeFile(path);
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
      {"an outer join",
       "CUST.DB | CustNo | Name |\n | _c! | Check |\n\norders.db | CustNo |\n | _c |\n",
       Status::Code::Unsupported, "_c!"},
      {"a condition that does not parse", "orders.db | OrderNo |\n | Check >x |\n",
       Status::Code::Unsupported, "is not a number"},
      {"a field the table lacks", "CUST.DB | Nickname |\n | Check |\n", Status::Code::Unsupported,
       "Nickname"},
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
