// Queries that change tables, on tables the tests make: each change read
// back by pxlib and by the verifier, with its auxiliary tables; refusals
// and dry runs leave every byte as it was; a run stopped at any moment
// leaves every table as it was before or as it is after.
#include "host/query/qbe_change.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "host/export/exact_text.h"
#include "host/query/qbe_run.h"
#include "paradox/block_journal.h"
#include "paradox/paradox_post.h"
#include "paradox/paradox_verify.h"
#include "paradox/paradox_writer.h"
#include "paradox/post_together.h"
#include "tests/paradox/pxlib_oracle.h"

using host::FieldType;
using host::Status;
namespace q = host::query;

namespace {

class QbeChangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("priv"));
    // Keyed on CustNo.
    ASSERT_TRUE(host::paradox::writeTable(
        path("CUST.DB"),
        {"CUST.DB",
         {{"CustNo", FieldType::Long, 0},
          {"Name", FieldType::Alpha, 20},
          {"City", FieldType::Alpha, 20}},
         1},
        {{1, "Ann", "Bath"}, {2, "Bob", "York"}, {3, "Cy", "Bath"}, {4, "Di", "Leeds"}}));
    // Not keyed.
    ASSERT_TRUE(host::paradox::writeTable(
        path("ORDERS.DB"),
        {"ORDERS.DB",
         {{"OrderNo", FieldType::Long, 0},
          {"CustNo", FieldType::Long, 0},
          {"Amount", FieldType::Money, 0}},
         0},
        {{10, 1, 100.0}, {11, 1, 50.5}, {12, 2, 75.0}, {13, 3, 20.0}, {14, 4, 5.0}}));
    m_settings.priv = m_dir.filePath("priv");
  }

  QString path(const QString& name) const { return m_dir.filePath(name); }

  // The tables as SetUp makes them, nothing else beside them.
  void fresh() {
    for (const QFileInfo& entry :
         QDir(m_dir.path())
             .entryInfoList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot)) {
      if (entry.isDir()) {
        QDir(entry.filePath()).removeRecursively();
      } else {
        QFile::remove(entry.filePath());
      }
    }
    SetUp();
  }

  host::Result<q::QbeChanges> change(const QString& body, bool dryRun = false,
                                     const QString& head = {}) {
    const QString text = "Query\r\n" + head + "\r\n" + body + "\r\nEndQuery\r\n";
    auto query =
        host::query::parseQbe(text.toLatin1().replace("\n", "\r\n").replace("\r\r\n", "\r\n"));
    if (!query) return query.status();
    return q::runChangingQbe(*query, m_dir.path(), dryRun, {}, {}, m_settings);
  }

  // A table as lines of text read by pxlib, in its order.
  static QStringList pxlibRows(const QString& table) {
    auto px = PxTable::open(table);
    if (!px) return {"pxlib cannot open " + table};
    QStringList lines;
    for (int r = 0; r < px->records(); ++r) {
      QStringList values;
      for (int f = 0; f < px->fields().size(); ++f) {
        const QVariant v = px->value(r, f);
        values << (v.typeId() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray())
                                                       : v.toString());
      }
      lines << values.join("|");
    }
    return lines;
  }

  // Every file of the folder by name with its bytes' digest.
  QStringList digests() const {
    QStringList all;
    for (const QFileInfo& entry :
         QDir(m_dir.path()).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
      QFile file(entry.filePath());
      if (!file.open(QIODevice::ReadOnly)) continue;
      all << entry.fileName() + " " +
                 QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex();
    }
    return all;
  }

  void expectSound(const QString& table) {
    const auto report = host::paradox::verifyTable(table);
    EXPECT_TRUE(report.sound()) << table.toStdString();
  }

  QTemporaryDir m_dir;
  q::QbeSettings m_settings;
};

TEST_F(QbeChangeTest, EachChangeIsMadeAndKeptInItsAuxiliaryTable) {
  struct Case {
    const char* name;
    const char* query;
    const char* table;
    QStringList rows;  // the table after, by pxlib
    const char* auxiliary;
    QStringList auxiliaryRows;
  } cases[] = {
      {"delete by a condition",
       "ORDERS.DB | Amount |\ndelete | <60 |\n",
       "ORDERS.DB",
       {"10|1|100", "12|2|75"},
       "DELETED.DB",
       {"11|1|50.5", "13|3|20", "14|4|5"}},
      {"delete by a join: the orders of customers in Bath",
       "ORDERS.DB | CustNo |\ndelete | _c |\n\nCUST.DB | CustNo | City |\n | _c | Bath |\n",
       "ORDERS.DB",
       {"12|2|75", "14|4|5"},
       "DELETED.DB",
       {"10|1|100", "11|1|50.5", "13|3|20"}},
      {"delete with two rows per table",
       "ORDERS.DB | CustNo | Amount |\ndelete | _a | >60 |\ndelete | _b | <100 |\n\n"
       "CUST.DB | CustNo | City |\n | _a | Bath |\n | _b | York |\n",
       "ORDERS.DB",
       {"11|1|50.5", "13|3|20", "14|4|5"},
       "DELETED.DB",
       {"10|1|100", "12|2|75"}},
      {"changeto a constant",
       "CUST.DB | City |\n | Bath, changeto Wells |\n",
       "CUST.DB",
       {"1|Ann|Wells", "2|Bob|York", "3|Cy|Wells", "4|Di|Leeds"},
       "CHANGED.DB",
       {"1|Ann|Bath", "3|Cy|Bath"}},
      {"changeto a calculation",
       "ORDERS.DB | CustNo | Amount |\n | 1 | _a, changeto _a * 2 |\n",
       "ORDERS.DB",
       {"10|1|200", "11|1|101", "12|2|75", "13|3|20", "14|4|5"},
       "CHANGED.DB",
       {"10|1|100", "11|1|50.5"}},
      {"changeto by a join",
       "ORDERS.DB | CustNo | Amount |\n | _c | changeto 0 |\n\nCUST.DB | CustNo | City |\n | _c "
       "| York |\n",
       "ORDERS.DB",
       {"10|1|100", "11|1|50.5", "12|2|0", "13|3|20", "14|4|5"},
       "CHANGED.DB",
       {"12|2|75"}},
      {"insert constants, rows of one table",
       "CUST.DB | CustNo | Name | City |\ninsert | 7 | Gus | Ely |\ninsert | 5 | Eve | |\n",
       "CUST.DB",
       {"1|Ann|Bath", "2|Bob|York", "3|Cy|Bath", "4|Di|Leeds", "5|Eve|", "7|Gus|Ely"},
       "INSERTED.DB",
       {"7|Gus|Ely", "5|Eve|"}},
      {"insert from another table's rows",
       "ORDERS.DB | OrderNo | CustNo | Amount |\ninsert | _n | _c | 1 |\n\nCUST.DB | CustNo | "
       "City |\n | _c, _n | Bath |\n",
       "ORDERS.DB",
       {"10|1|100", "11|1|50.5", "12|2|75", "13|3|20", "14|4|5", "1|1|1", "3|3|1"},
       "INSERTED.DB",
       {"1|1|1", "3|3|1"}},
      {"a key another row holds goes to KEYVIOL",
       "CUST.DB | CustNo | Name |\ninsert | 2 | Bo |\ninsert | 6 | Fay |\n",
       "CUST.DB",
       {"1|Ann|Bath", "2|Bob|York", "3|Cy|Bath", "4|Di|Leeds", "6|Fay|"},
       "KEYVIOL.DB",
       {"2|Bo|"}},
      {"a key changed to one another row holds",
       "CUST.DB | CustNo |\n | 3, changeto 1 |\n",
       "CUST.DB",
       {"1|Ann|Bath", "2|Bob|York", "3|Cy|Bath", "4|Di|Leeds"},
       "KEYVIOL.DB",
       {"1|Cy|Bath"}},
      {"a key changed moves the row",
       "CUST.DB | CustNo |\n | 1, changeto 9 |\n",
       "CUST.DB",
       {"2|Bob|York", "3|Cy|Bath", "4|Di|Leeds", "9|Ann|Bath"},
       "CHANGED.DB",
       {"1|Ann|Bath"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    auto changed = change(QString::fromUtf8(c.query));
    ASSERT_TRUE(changed) << changed.status().message().toStdString();
    EXPECT_EQ(pxlibRows(path(c.table)), c.rows)
        << pxlibRows(path(c.table)).join(" / ").toStdString();
    expectSound(path(c.table));
    const QString auxiliary = m_dir.filePath(QString("priv/") + c.auxiliary);
    EXPECT_EQ(pxlibRows(auxiliary), c.auxiliaryRows)
        << pxlibRows(auxiliary).join(" / ").toStdString();
    EXPECT_TRUE(changed->auxiliaryTables.contains(auxiliary));
    QStringList left =
        QDir(m_dir.path())
            .entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot);
    left = left.filter(QRegularExpression("together|\\.mark$"));
    EXPECT_TRUE(left.isEmpty()) << left.join(" ").toStdString();
  }
}

// Every OPTIONS: line a query may hold: the auxiliary tables written or not
// as it says, an option not known refused with every byte kept.
TEST_F(QbeChangeTest, NoAuxiliaryTablesWhenTheQuerySaysSo) {
  struct Case {
    const char* head;
    bool auxiliary;
  } cases[] = {
      {"OPTIONS: NO AUXILIARY TABLES\r\n", false},
      {"ANSWER: :PRIV:ANSWER.DB\r\noptions:  no auxiliary   tables\r\n", false},
      {"OPTIONS: AUXILIARY TABLES\r\n", true},
      {"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head);
    fresh();
    auto changed = change("ORDERS.DB | Amount |\ndelete | <60 |\n", false, c.head);
    ASSERT_TRUE(changed) << changed.status().message().toStdString();
    EXPECT_EQ(pxlibRows(path("ORDERS.DB")), QStringList({"10|1|100", "12|2|75"}));
    if (!c.auxiliary) {
      EXPECT_TRUE(changed->auxiliaryTables.isEmpty());
      EXPECT_TRUE(QDir(m_dir.filePath("priv")).entryList(QDir::Files).isEmpty());
      continue;
    }
    EXPECT_EQ(pxlibRows(m_dir.filePath("priv/DELETED.DB")),
              QStringList({"11|1|50.5", "13|3|20", "14|4|5"}));
  }
  fresh();
  const QStringList before = digests();
  auto refused = change("ORDERS.DB | Amount |\ndelete | <60 |\n", false,
                        "OPTIONS: NO AUXILIARY TABLES, QUERY SOMETHING\r\n");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.status().message().contains("Line 2: \"QUERY SOMETHING\""))
      << refused.status().message().toStdString();
  EXPECT_EQ(digests(), before);
  EXPECT_TRUE(QDir(m_dir.filePath("priv")).entryList(QDir::Files).isEmpty());
}

TEST_F(QbeChangeTest, ADryRunOrARefusalWritesNothing) {
  const QStringList before = digests();
  auto dry = change(
      "ORDERS.DB | CustNo |\ndelete | _c |\n\nCUST.DB | CustNo | City |\n | _c | Bath |\n", true);
  ASSERT_TRUE(dry) << dry.status().message().toStdString();
  ASSERT_EQ(dry->tables.size(), 1);
  EXPECT_EQ(dry->tables[0].deleted.size(), 3);
  EXPECT_EQ(digests(), before);
  EXPECT_TRUE(QDir(m_dir.filePath("priv")).entryList(QDir::Files).isEmpty());
  const char* refused[] = {
      "ORDERS.DB | Amount |\n | >1, changeto x |\n",                           // no number
      "CUST.DB | CustNo |\n | 1, changeto 2.5 |\n",                            // no whole number
      "ORDERS.DB | Amount |\ndelete | _a |\n\nCUST.DB | City |\n | Bath |\n",  // unrelated
      "ORDERS.DB | Amount |\n | Check | \n\nORDERS.DB | CustNo |\ndelete | 1 |\n",
  };
  for (const char* query : refused) {
    SCOPED_TRACE(query);
    auto changed = change(query);
    EXPECT_FALSE(changed);
    EXPECT_EQ(digests(), before);
  }
  // With nowhere to keep the records it would change, a query changes nothing.
  m_settings.priv = m_dir.filePath("missing");
  auto homeless = change("ORDERS.DB | CustNo |\ndelete | 1 |\n");
  ASSERT_FALSE(homeless);
  EXPECT_TRUE(homeless.status().message().startsWith("Nothing is changed"))
      << homeless.status().message().toStdString();
  EXPECT_EQ(digests(), before);
  EXPECT_FALSE(QFileInfo::exists(m_dir.filePath("missing")));
}

// Stopped before each step of the run in turn, as a killed process would
// stop; each table is then whole as before or as after once it is opened
// again, and the two tables agree.
TEST_F(QbeChangeTest, AChangeStoppedAtAnyMomentLeavesEveryTableBeforeOrAfter) {
  // The customers in Bath move to Wells, and each gets an order.
  const QString body =
      "ORDERS.DB | OrderNo | CustNo | Amount |\ninsert | _c | _c | 1 |\n\n"
      "CUST.DB | CustNo | City |\n | _c | Bath, changeto Wells |\n";
  const QString head = "OPTIONS: NO AUXILIARY TABLES\r\n";
  const QStringList custBefore = pxlibRows(path("CUST.DB"));
  const QStringList ordersBefore = pxlibRows(path("ORDERS.DB"));
  auto whole = change(body, false, head);
  ASSERT_TRUE(whole) << whole.status().message().toStdString();
  const QStringList custAfter = pxlibRows(path("CUST.DB"));
  const QStringList ordersAfter = pxlibRows(path("ORDERS.DB"));
  ASSERT_EQ(custAfter, QStringList({"1|Ann|Wells", "2|Bob|York", "3|Cy|Wells", "4|Di|Leeds"}));
  ASSERT_EQ(ordersAfter.mid(5), QStringList({"1|1|1", "3|3|1"}));
  for (int stopAt = 0;; ++stopAt) {
    SCOPED_TRACE(stopAt);
    fresh();
    bool stopped = false;
    host::paradox::setTogetherStepHook([&](int step) {
      if (step == stopAt) stopped = true;
      return step < stopAt;
    });
    auto ran = change(body, false, head);
    host::paradox::setTogetherStepHook({});
    if (!stopped) {
      ASSERT_TRUE(ran) << ran.status().message().toStdString();
      break;
    }
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.status().code(), Status::Code::Cancelled);
    // The next opening of each table, in either order.
    QStringList order{"CUST.DB", "ORDERS.DB"};
    if (stopAt % 2) std::reverse(order.begin(), order.end());
    for (const QString& table : order)
      ASSERT_TRUE(host::paradox::recoverInterruptedPost(path(table)));
    const QStringList cust = pxlibRows(path("CUST.DB"));
    const QStringList orders = pxlibRows(path("ORDERS.DB"));
    const bool allBefore = cust == custBefore && orders == ordersBefore;
    const bool allAfter = cust == custAfter && orders == ordersAfter;
    EXPECT_TRUE(allBefore || allAfter)
        << cust.join(" / ").toStdString() << " ; " << orders.join(" / ").toStdString();
    expectSound(path("CUST.DB"));
    expectSound(path("ORDERS.DB"));
    QStringList left =
        QDir(m_dir.path())
            .entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot);
    left = left.filter(QRegularExpression("together|\\.mark$"));
    EXPECT_TRUE(left.isEmpty()) << left.join(" ").toStdString();
    ASSERT_LT(stopAt, 50) << "the run has an end";
  }
  // A disk that fails at any write of any post: every table as before.
  int failAt = 0;
  for (;; ++failAt) {
    SCOPED_TRACE(failAt);
    fresh();
    int writes = 0;
    host::paradox::setWriteStepHook([&](host::paradox::WriteStep step) {
      if (step != host::paradox::WriteStep::RangesWritten) return host::paradox::StepAnswer::GoOn;
      return writes++ == failAt ? host::paradox::StepAnswer::Fail : host::paradox::StepAnswer::GoOn;
    });
    auto ran = change(body, false, head);
    host::paradox::setWriteStepHook({});
    if (writes <= failAt) {
      ASSERT_TRUE(ran) << ran.status().message().toStdString();
      break;
    }
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.status().code(), Status::Code::IoError) << ran.status().message().toStdString();
    EXPECT_EQ(pxlibRows(path("CUST.DB")), custBefore);
    EXPECT_EQ(pxlibRows(path("ORDERS.DB")), ordersBefore);
    expectSound(path("CUST.DB"));
    expectSound(path("ORDERS.DB"));
    ASSERT_LT(failAt, 50) << "the run has an end";
  }
  EXPECT_GT(failAt, 1) << "the posts were written in their blocks";
}

// One table's rows changed in one journalled write of their blocks, with no
// copy beside the table: stopped at each moment of that write, the table is
// whole as before or as after once it is opened again; a disk failing once
// the blocks are written leaves it as before.
TEST_F(QbeChangeTest, OneTablesChangesStoppedInTheirWriteLeaveItBeforeOrAfter) {
  namespace px = host::paradox;
  const QString body = "CUST.DB | City | Name |\n | Bath, changeto Wells | _n, changeto _n + \"!\" |\n";
  const QString head = "OPTIONS: NO AUXILIARY TABLES\r\n";
  const QStringList before = pxlibRows(path("CUST.DB"));
  const QStringList after = {"1|Ann!|Wells", "2|Bob|York", "3|Cy!|Wells", "4|Di|Leeds"};
  int writes = 0;
  px::setWriteStepHook([&](px::WriteStep) {
    ++writes;
    return px::StepAnswer::GoOn;
  });
  auto whole = change(body, false, head);
  px::setWriteStepHook({});
  ASSERT_TRUE(whole) << whole.status().message().toStdString();
  ASSERT_EQ(pxlibRows(path("CUST.DB")), after);
  EXPECT_EQ(writes, 4) << "both rows in one write of their block";
  for (const px::WriteStep at :
       {px::WriteStep::JournalHalfWritten, px::WriteStep::JournalMade,
        px::WriteStep::FirstRangeHalfWritten, px::WriteStep::RangesWritten}) {
    for (const px::StepAnswer answer : {px::StepAnswer::Stop, px::StepAnswer::Fail}) {
      if (answer == px::StepAnswer::Fail && at != px::WriteStep::RangesWritten) continue;
      SCOPED_TRACE(int(at) * 10 + int(answer));
      fresh();
      px::setWriteStepHook(
          [&](px::WriteStep step) { return step == at ? answer : px::StepAnswer::GoOn; });
      auto ran = change(body, false, head);
      px::setWriteStepHook({});
      ASSERT_FALSE(ran);
      ASSERT_TRUE(px::recoverInterruptedPost(path("CUST.DB")));
      const QStringList rows = pxlibRows(path("CUST.DB"));
      if (answer == px::StepAnswer::Fail) {
        EXPECT_EQ(rows, before) << ran.status().message().toStdString();
      } else {
        EXPECT_TRUE(rows == before || rows == after) << rows.join(" / ").toStdString();
      }
      expectSound(path("CUST.DB"));
    }
  }
}

}  // namespace
