// Joins, summaries and set queries over tables large enough to matter, run
// with the usual memory budget and with one so small that every step goes
// to temporary files: the answers must be the same, and the same as SQL
// gives over the tables exported to SQLite.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "host/export/exact_text.h"
#include "host/export/export_rows.h"
#include "host/export/export_target.h"
#include "host/query/qbe_change.h"
#include "host/query/qbe_file.h"
#include "host/query/qbe_run.h"
#include "paradox/paradox_writer.h"

using host::FieldType;

namespace {

namespace ex = host::exporting;

// The fixture keeps two renderings of the same data, Paradox tables in m_dir and a SQLite copy of
// them, so a query's answer can be held against SQL as plain text. run() and sql() give lines in
// one format, and openTemporaries() and leftovers() watch the folder that TMPDIR points to while a
// test runs.
class QbeSpillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here or in a helper below still lets TearDown run, but GoogleTest then skips
    // the test body, so no test works on half-made tables.
    ASSERT_TRUE(m_dir.isValid() && m_temporary.isValid());
    // Customers 1..2000 in a scrambled order, a city each (some blank).
    const QStringList cities = {"Bath", "York", "Leeds", "Wells", "Derby", "Ely", "Ripon"};
    QList<QVariantList> customers;
    for (int i = 0; i < 2000; ++i) {
      // 7919 shares no factor with 2000, so the product runs through each number from 1 to 2000
      // once: i = 0 gives 1, i = 1 gives 1920, i = 2 gives 1839. A step with a factor of 2 or 5
      // would repeat key values.
      const int no = int(qint64(i) * 7919 % 2000) + 1;
      // Names repeat for customers 700 apart (1, 701 and 1401 share N0001), which gives the
      // queries that drop duplicates something to drop. For i = 1 the row is customer 1920, N0520,
      // Leeds, limit 0. Limits go from 0 to 975 in steps of 25.
      customers << QVariantList{
          no, i % 97 == 0 ? QVariant() : QVariant(QString("N%1").arg(no % 700, 4, 10, QChar('0'))),
          i % 13 == 0 ? QVariant() : QVariant(cities[no % cities.size()]), double(no % 40) * 25.0};
    }
    write("CUST.DB",
          {{"CustNo", FieldType::Long, 0},
           {"Name", FieldType::Alpha, 12},
           {"City", FieldType::Alpha, 12},
           {"Limit", FieldType::Number, 0}},
          1, customers);
    // Notes on every third customer, keyed as the customers are.
    QList<QVariantList> notes;
    // The notes stop at customer 1998 and skip two customers in three, so an outer join to them
    // meets both matched and unmatched keys all along the walk.
    for (int no = 3; no <= 2000; no += 3) notes << QVariantList{no, QString("note %1").arg(no)};
    write("NOTES.DB", {{"CustNo", FieldType::Long, 0}, {"Note", FieldType::Alpha, 16}}, 1, notes);
    // Orders of customers 1..2100 (some of none there, some blank), many
    // to one customer, shipped to a city.
    QList<QVariantList> orders;
    for (int i = 0; i < 15000; ++i) {
      // Unsigned arithmetic wraps modulo 2^32 by definition, so the scattered values are the same
      // on every run and platform.
      const quint32 r = quint32(i) * 2246822519u;
      // Customer numbers 2001 to 2100 exist in no CUST row. Amounts are quarters from 0 to 999.75,
      // exact in binary, so a sum does not depend on the order in which rows are added, in memory
      // or from disk. The city is taken from r >> 8 because 2100 is a multiple of 7: with plain r
      // % 7, all orders of one customer would have the same city, apart from the blank ones.
      orders << QVariantList{i + 1, i % 211 == 0 ? QVariant() : QVariant(int(r % 2100) + 1),
                             double(r % 4000) * 0.25,
                             i % 17 == 0 ? QVariant() : QVariant(cities[(r >> 8) % cities.size()])};
    }
    write("ORDERS.DB",
          {{"OrderNo", FieldType::Long, 0},
           {"CustNo", FieldType::Long, 0},
           {"Amount", FieldType::Money, 0},
           {"City", FieldType::Alpha, 12}},
          1, orders);
    // Three of the seven cities are in the North, so the three-table query has to drop some orders
    // by region.
    write("CITY.DB", {{"City", FieldType::Alpha, 12}, {"Region", FieldType::Alpha, 8}}, 1,
          {{"Bath", "West"},
           {"Derby", "Middle"},
           {"Ely", "East"},
           {"Leeds", "North"},
           {"Ripon", "North"},
           {"Wells", "West"},
           {"York", "North"}});
    // The export comes before TMPDIR changes, so whatever it may need for itself does not land in
    // the folder the tests inspect.
    exportAll();
    m_oldTemporary = qgetenv("TMPDIR");
    // On Unix Qt takes its temporary path from TMPDIR, so temporary files made from here on go to
    // a directory that nothing else uses.
    qputenv("TMPDIR", QFile::encodeName(m_temporary.path()));
  }

  // This runs before the fixture's members are destroyed, so TMPDIR no longer names m_temporary
  // when that directory is removed. m_db is still null if the export failed before reaching
  // sqlite3_open.
  void TearDown() override {
    qputenv("TMPDIR", m_oldTemporary);
    if (m_db) sqlite3_close(m_db);
  }

  // The failed assertion returns from write() alone; SetUp goes on with the next table, and the
  // recorded fatal failure then keeps the test body from running.
  void write(const QString& name, const QList<host::FieldDef>& fields, int keyFields,
             const QList<QVariantList>& rows) {
    ASSERT_TRUE(host::paradox::writeTable(m_dir.filePath(name), {name, fields, keyFields}, rows));
  }

  // Copies the four tables into one SQLite file through the program's own export, then opens that
  // file with SQLite itself. The SQL in the tests names the tables without their .DB, and it sorts
  // by rowid where a query keeps table order, so the export has to insert rows in the order the
  // table gives them.
  void exportAll() {
    const QString out = m_dir.filePath("tables.sqlite");
    auto target = ex::openTarget(ex::Format::Sqlite, out, false);
    ASSERT_TRUE(target) << target.status().message().toStdString();
    for (const char* name : {"CUST.DB", "ORDERS.DB", "CITY.DB", "NOTES.DB"}) {
      auto table = host::ForeignTable::open(m_dir.filePath(name));
      ASSERT_TRUE(table);
      ASSERT_TRUE(ex::exportRows(**table, ex::shapeOf(**table, m_dir.filePath(name)), **target));
    }
    // The rows have to be committed before the second connection below can see them.
    ASSERT_TRUE((*target)->commit());
    ASSERT_EQ(sqlite3_open(QFile::encodeName(out).constData(), &m_db), SQLITE_OK);
  }

  // The answer as lines of exact text, fields joined by "|".
  host::Result<QStringList> run(const QString& body, qint64 budget,
                                const host::TaskProgress& progress = {}) {
    // The query goes beside the tables, since runQbeFile gets just this path and the query names
    // its tables without a folder. Each run overwrites the last one's file.
    const QString path = m_dir.filePath("q.qbe");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
      return host::Status::error(host::Status::Code::IoError, "q.qbe");
    file.write(("Query\r\n\r\n" + body + "\r\nEndQuery\r\n").toLatin1().replace("\n", "\r\n"));
    // Closing flushes the text to disk before runQbeFile opens the same path.
    file.close();
    host::query::QbeSettings settings;
    settings.memoryBudget = budget;
    auto answer = host::query::runQbeFile(path, progress, {}, settings);
    if (!answer) return answer.status();
    QStringList lines;
    for (qint64 i = 0; i < (*answer)->rowCount(); ++i) {
      auto row = (*answer)->row(i);
      // Rows are fetched one at a time and a fetch can fail by itself, so a bad row ends the run
      // with its own status instead of a shortened answer.
      if (!row) return row.status();
      QStringList texts;
      for (int f = 0; f < row->size(); ++f)
        texts << host::exporting::exactText((*answer)->definition().fields[f], row->at(f));
      lines << texts.join("|");
    }
    return lines;
  }

  // The rows `sql` gives, in the same text.
  QStringList sql(const char* text) {
    // If the statement does not compile it stays null: the loop below is skipped, finalizing null
    // does nothing, and the caller gets an empty list beside the recorded failure.
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(m_db, text, -1, &statement, nullptr), SQLITE_OK)
        << sqlite3_errmsg(m_db);
    QStringList lines;
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
      QStringList texts;
      for (int c = 0; c < sqlite3_column_count(statement); ++c) {
        switch (sqlite3_column_type(statement, c)) {
          case SQLITE_NULL:
            // A NULL becomes an empty text, which is also how a blank field appears in the
            // answers.
            texts << QString();
            break;
          case SQLITE_INTEGER:
            texts << QString::number(sqlite3_column_int64(statement, c));
            break;
          case SQLITE_FLOAT:
            // The shortest text that reads back as the same double: 100.0 gives "100" and 50.5
            // gives "50.5", matching what exactText writes for such amounts.
            texts << QString::number(sqlite3_column_double(statement, c), 'g',
                                     QLocale::FloatingPointShortest);
            break;
          default:
            // SQLite's pointer holds good just until the next step, so the text is copied into a
            // QString at once.
            texts << QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(statement, c)));
        }
      }
      lines << texts.join("|");
    }
    sqlite3_finalize(statement);
    return lines;
  }

  // The files this process holds open in the temporary folder: named or
  // not (Linux makes a temporary file without a name where it can).
  int openTemporaries() const {
    int count = 0;
    // The entries are links to the open files. A file without a name has a link whose target does
    // not exist, and QDir lists such links when QDir::System is given.
    for (const QFileInfo& fd : QDir("/proc/self/fd").entryInfoList(QDir::Files | QDir::System))
      if (fd.symLinkTarget().startsWith(m_temporary.path() + "/")) ++count;
    return count;
  }

  // What is left in the temporary folder under the program's temporary names.
  QStringList leftovers() const {
    // The names start with a dot, so without QDir::Hidden the list would be empty whatever was
    // left behind.
    return QDir(m_temporary.path())
        .entryList({".vardeck-part-*"}, QDir::Files | QDir::Hidden | QDir::System);
  }

  // Tables, SQLite file and query live here, apart from m_temporary, so that a file found there
  // comes from running a query.
  QTemporaryDir m_dir;
  QTemporaryDir m_temporary;
  QByteArray m_oldTemporary;
  sqlite3* m_db = nullptr;
};

// Each query runs three times: with 128 MiB, where the answer is checked against SQL, then with 2
// MiB and with a single byte, where it is checked against the first answer.
TEST_F(QbeSpillTest, SpilledJoinsAnswerAsInMemoryAndAsSql) {
  struct Case {
    const char* name;
    const char* query;
    // Lines are compared in order, so the SQL has to reproduce the query's order as well as its
    // rows. Check alone means unique and sorted, hence DISTINCT and ORDER BY, with NULL first in
    // SQLite as blanks are in the answer. CheckPlus means table order, hence rowid. An element
    // marked with ! becomes a LEFT JOIN. "Limit" is quoted because it is an SQL keyword.
    const char* sql;
  } cases[] = {
      {"a join, each row once and sorted",
       "CUST.DB | CustNo | Name |\n | _c | Check |\n\nORDERS.DB | CustNo | Amount |\n | _c | Check "
       "|\n",
       "SELECT DISTINCT c.Name, o.Amount FROM CUST c JOIN ORDERS o ON c.CustNo = o.CustNo "
       "ORDER BY c.Name, o.Amount"},
      {"a join keeping every combination in the tables' order",
       "CUST.DB | CustNo | Name |\n | _c | CheckPlus |\n\nORDERS.DB | OrderNo | CustNo |\n | "
       "CheckPlus | _c |\n",
       "SELECT c.Name, o.OrderNo FROM CUST c JOIN ORDERS o ON c.CustNo = o.CustNo "
       "ORDER BY c.rowid, o.rowid"},
      {"an outer join keeps the customers without orders",
       "CUST.DB | CustNo | Name |\n | _c! | Check |\n\nORDERS.DB | CustNo | Amount |\n | _c | "
       "Check |\n",
       "SELECT DISTINCT c.Name, o.Amount FROM CUST c LEFT JOIN ORDERS o ON c.CustNo = o.CustNo "
       "ORDER BY c.Name, o.Amount"},
      {"a join of tables keyed on the element that links them, walked in key order",
       "CUST.DB | CustNo | City |\n | _c | York |\n\nCUST.DB | CustNo | Name |\n | _c | "
       "CheckPlus |\n",
       "SELECT b.Name FROM CUST a JOIN CUST b ON a.CustNo = b.CustNo WHERE a.City = 'York' "
       "ORDER BY a.rowid"},
      {"an outer join walked in key order",
       "CUST.DB | CustNo | Name |\n | _c! | CheckPlus |\n\nNOTES.DB | CustNo | Note |\n | _c | "
       "CheckPlus |\n",
       "SELECT c.Name, n.Note FROM CUST c LEFT JOIN NOTES n ON c.CustNo = n.CustNo "
       "ORDER BY c.rowid"},
      {"a join to a keyed table from rows not in its order",
       "ORDERS.DB | OrderNo | CustNo |\n | CheckPlus | _c |\n\nCUST.DB | CustNo | City |\n | _c "
       "| Bath |\n",
       "SELECT o.OrderNo FROM ORDERS o JOIN CUST c ON c.CustNo = o.CustNo WHERE c.City = 'Bath' "
       "ORDER BY o.rowid"},
      {"a join by text",
       "CUST.DB | CustNo | City |\n | Check | _t |\n\nORDERS.DB | City | Amount |\n | _t | >995 "
       "|\n",
       "SELECT DISTINCT c.CustNo FROM CUST c JOIN ORDERS o ON c.City = o.City "
       "WHERE o.Amount > 995 ORDER BY c.CustNo"},
      {"a sum over a join, grouped",
       "CUST.DB | CustNo | City |\n | _c | Check |\n\nORDERS.DB | CustNo | Amount |\n | _c | calc "
       "sum |\n",
       "SELECT c.City, sum(o.Amount) FROM CUST c JOIN ORDERS o ON c.CustNo = o.CustNo "
       "GROUP BY c.City ORDER BY c.City"},
      {"sums and maxima of many groups over a join",
       "CUST.DB | CustNo |\n | _c, Check |\n\nORDERS.DB | CustNo | Amount | OrderNo |\n | _c | "
       "calc "
       "sum | calc max |\n",
       "SELECT c.CustNo, sum(o.Amount), max(o.OrderNo) FROM CUST c JOIN ORDERS o "
       "ON c.CustNo = o.CustNo GROUP BY c.CustNo ORDER BY c.CustNo"},
      {"unique counts and averages of many groups of one table",
       "ORDERS.DB | CustNo | Amount | OrderNo |\n | Check | calc count | calc average |\n",
       "SELECT CustNo, count(DISTINCT Amount), avg(OrderNo) FROM ORDERS GROUP BY CustNo "
       "ORDER BY CustNo"},
      {"a compare with an element of the other table",
       "CUST.DB | CustNo | Limit |\n | _c | _l |\n\nORDERS.DB | OrderNo | CustNo | Amount |\n | "
       "Check | _c | <_l |\n",
       "SELECT o.OrderNo FROM CUST c JOIN ORDERS o ON c.CustNo = o.CustNo "
       "WHERE o.Amount < c.\"Limit\" ORDER BY o.OrderNo"},
      {"three tables",
       "CUST.DB | CustNo | Name |\n | _c | Check |\n\nORDERS.DB | CustNo | City |\n | _c | _t "
       "|\n\nCITY.DB | City | Region |\n | _t | North |\n",
       "SELECT DISTINCT c.Name FROM CUST c JOIN ORDERS o ON c.CustNo = o.CustNo "
       "JOIN CITY t ON o.City = t.City WHERE t.Region = 'North' ORDER BY c.Name"},
      {"a calc over a join",
       "ORDERS.DB | OrderNo | CustNo | Amount |\n | Check | _c | _a, calc _a * 2 as Twice "
       "|\n\nCUST.DB | CustNo | City |\n | _c | York |\n",
       "SELECT o.OrderNo, o.Amount * 2 FROM ORDERS o JOIN CUST c ON c.CustNo = o.CustNo "
       "WHERE c.City = 'York' ORDER BY o.OrderNo"},
      {"only: the customers whose every order is of 500 or more",
       "ORDERS.DB | Amount |\nset | _a, >=500 |\n\nORDERS.DB | CustNo | Amount |\n | Check | only "
       "_a |\n",
       "SELECT CustNo FROM ORDERS GROUP BY CustNo HAVING min(Amount) >= 500 ORDER BY CustNo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto inMemory = run(QString::fromUtf8(c.query), qint64(128) << 20);
    ASSERT_TRUE(inMemory) << inMemory.status().message().toStdString();
    EXPECT_EQ(inMemory->join("\n").toStdString(), sql(c.sql).join("\n").toStdString());
    // Two empty answers would agree without proving anything, so a query has to give at least two
    // lines.
    EXPECT_GT(inMemory->size(), 1);
    // A budget some of the steps pass (the combinations held, the rows
    // they join spilled), and one every step passes.
    for (const qint64 budget : {qint64(1) << 21, qint64(1)}) {
      SCOPED_TRACE(budget);
      bool spilled = false;
      // Spilling can be seen just while the query runs, so the progress callback looks for open
      // temporaries and remembers the first sighting. Returning true lets the query go on.
      auto onDisk = run(QString::fromUtf8(c.query), budget, [&](qint64, qint64) {
        spilled = spilled || openTemporaries() > 0;
        return true;
      });
      ASSERT_TRUE(onDisk) << onDisk.status().message().toStdString();
      // With 2 MiB a query may fit in memory, so a spill is demanded just of the one-byte budget.
      EXPECT_TRUE(spilled || budget > 1);
      EXPECT_EQ(onDisk->join("\n").toStdString(), inMemory->join("\n").toStdString());
      EXPECT_EQ(leftovers(), QStringList());
      // leftovers() finds files by name; this also catches a nameless one still held open. The
      // answer was destroyed when run() returned, so its files should be closed by now.
      EXPECT_EQ(openTemporaries(), 0);
    }
  }
}

TEST_F(QbeSpillTest, ChangingAndFindingQueriesOverSpilledCombinationsActAsInMemory) {
  auto parsed = [](const char* body) {
    QByteArray text = "Query\n\n" + QByteArray(body) + "\nEndQuery\n";
    return host::query::parseQbe(text.replace("\n", "\r\n"));
  };
  auto settingsOf = [](qint64 budget) {
    host::query::QbeSettings settings;
    settings.memoryBudget = budget;
    return settings;
  };
  // What a dry run would change, as lines of text: the table, then each row.
  auto changes = [&](const char* body, qint64 budget,
                     const host::TaskProgress& progress) -> host::Result<QStringList> {
    auto query = parsed(body);
    if (!query) return query.status();
    // The dry run (the true argument) leaves the tables as they are, so the runs with different
    // budgets start from the same rows.
    auto changed =
        host::query::runChangingQbe(*query, m_dir.path(), true, progress, {}, settingsOf(budget));
    if (!changed) return changed.status();
    QStringList lines;
    for (const host::query::QbeTableChange& table : changed->tables) {
      lines << table.path;
      // The lists are written in a fixed order with their kind in front. A changed row therefore
      // gives two lines, one "from" and one "to".
      for (const auto& [kind, rows] : {std::pair{"deleted", &table.deleted},
                                       {"from", &table.changedFrom},
                                       {"to", &table.changedTo},
                                       {"inserted", &table.inserted}}) {
        for (const QVariantList& row : *rows) {
          QStringList texts{kind};
          for (int f = 0; f < row.size(); ++f) texts << ex::exactText(table.def.fields[f], row[f]);
          lines << texts.join("|");
        }
      }
    }
    return lines;
  };
  // A deleted order gives one line and a changed one two, hence 2 * count(*) in the second case,
  // which leaves out orders whose amount is already 1. CustNo is unique in CUST, so the join
  // counts no order twice.
  struct Case {
    const char* name;
    const char* query;
    const char* sqlCount;  // the rows it changes
  } cases[] = {
      {"the orders of York's customers deleted",
       "CUST.DB | CustNo | City |\n | _c | York |\n\nORDERS.DB | CustNo |\ndelete | _c |\n",
       "SELECT count(*) FROM ORDERS o JOIN CUST c ON c.CustNo = o.CustNo WHERE c.City = 'York'"},
      {"the orders of Bath's customers changed",
       "ORDERS.DB | CustNo | Amount |\n | _c | changeto 1 |\n\nCUST.DB | CustNo | City |\n | _c "
       "| Bath |\n",
       "SELECT 2 * count(*) FROM ORDERS o JOIN CUST c ON c.CustNo = o.CustNo "
       "WHERE c.City = 'Bath' AND o.Amount <> 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto inMemory = changes(c.query, qint64(128) << 20, {});
    ASSERT_TRUE(inMemory) << inMemory.status().message().toStdString();
    // The first line is the path of the one table changed, so it is taken off before counting.
    EXPECT_EQ(QString::number(inMemory->size() - 1), sql(c.sqlCount).join(""));
    EXPECT_GT(inMemory->size(), 100);
    bool spilled = false;
    auto onDisk = changes(c.query, 1, [&](qint64, qint64) {
      spilled = spilled || openTemporaries() > 0;
      return true;
    });
    ASSERT_TRUE(onDisk) << onDisk.status().message().toStdString();
    EXPECT_TRUE(spilled);
    EXPECT_EQ(onDisk->join("\n").toStdString(), inMemory->join("\n").toStdString());
    EXPECT_EQ(leftovers(), QStringList());
  }
  // The first order of a York customer above 900, found.
  auto query = parsed(
      "CUST.DB | CustNo | City |\n | _c | York |\n\nORDERS.DB | CustNo | Amount |\nfind | _c | "
      ">900 |\n");
  ASSERT_TRUE(query) << query.status().message().toStdString();
  // SQLite numbers these rows from 1 and findQbe from 0, hence the - 1. If no order qualified, the
  // SQL would give NULL and so an empty text, which equals no row number: the test demands that a
  // row is found.
  const QString first =
      sql("SELECT min(o.rowid) - 1 FROM ORDERS o JOIN CUST c ON c.CustNo = o.CustNo "
          "WHERE c.City = 'York' AND o.Amount > 900")
          .join("");
  for (const qint64 budget : {qint64(128) << 20, qint64(1)}) {
    SCOPED_TRACE(budget);
    auto found = host::query::findQbe(*query, m_dir.path(), {}, {}, settingsOf(budget));
    ASSERT_TRUE(found) << found.status().message().toStdString();
    EXPECT_EQ(QString::number(found->row), first);
    EXPECT_EQ(leftovers(), QStringList());
  }
}

}  // namespace

namespace {

TEST_F(QbeSpillTest, AJoinTellsProgressAndStopsWhereNoRowMeetsIt) {
  // No order ships to Nowhere: every row is passed over by its bytes.
  const QString query =
      "CUST.DB | CustNo | Name |\n | _c | Check |\n\nORDERS.DB | CustNo | City |\n | _c | "
      "Nowhere |\n";
  // Keeps the highest count reported. ORDERS has 15000 rows, so 8192 is reached well before the
  // end of a scan, even though no row gets through the condition.
  qint64 furthest = 0;
  auto answer = run(query, qint64(128) << 20, [&](qint64 done, qint64) {
    furthest = std::max(furthest, done);
    return true;
  });
  ASSERT_TRUE(answer) << answer.status().message().toStdString();
  EXPECT_EQ(*answer, QStringList());
  EXPECT_GE(furthest, 8192);
  // The same query is told to stop at the point the first run has shown it reports. It has to end
  // as Cancelled, not as an empty answer that would look complete.
  auto stopped = run(query, qint64(128) << 20, [](qint64 done, qint64) { return done < 8192; });
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.status().code(), host::Status::Code::Cancelled);
}

}  // namespace
