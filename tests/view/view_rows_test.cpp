#include "host/tables/view/view_rows.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QTemporaryDir>

#include "host/query/filter_rows.h"
#include "host/tables/view/table_view.h"
#include "host/windows/table_find.h"
#include "paradox/paradox_writer.h"

using host::FieldType;
using host::Status;

namespace {

// Rows held in memory: a text field and a number field.
class ListTable : public host::ForeignTable {
 public:
  explicit ListTable(QList<QVariantList> rows) : m_rows(std::move(rows)) {
    m_def.name = QStringLiteral("LIST.DB");
    m_def.fields = {{QStringLiteral("Name"), FieldType::Alpha, 20},
                    {QStringLiteral("N"), FieldType::Long, 0}};
  }
  const host::TableDef& definition() const override { return m_def; }
  const host::ForeignTableInfo& info() const override { return m_info; }
  qint64 rowCount() const override { return m_rows.size(); }
  host::Result<QVariantList> row(qint64 index) override { return m_rows.at(index); }

 private:
  host::TableDef m_def;
  host::ForeignTableInfo m_info;
  QList<QVariantList> m_rows;
};

QList<qint64> order(const std::shared_ptr<const host::RowMap>& map) {
  QList<qint64> rows;
  for (qint64 i = 0; i < map->size(); ++i) rows << map->at(i);
  return rows;
}

// Another table's rows, read one by one through row() as any table's are.
class RowByRow : public host::ForeignTable {
 public:
  explicit RowByRow(host::ForeignTable& table) : m_table(table) {}
  const host::TableDef& definition() const override { return m_table.definition(); }
  const host::ForeignTableInfo& info() const override { return m_table.info(); }
  qint64 rowCount() const override { return m_table.rowCount(); }
  host::Result<QVariantList> row(qint64 index) override { return m_table.row(index); }

 private:
  host::ForeignTable& m_table;
};

ListTable names() {
  return ListTable({{"b", 1}, {QVariant(), 2}, {"a", 3}, {"B", 4}, {"a", 5}, {QVariant(), 6}});
}

}  // namespace

TEST(ViewRows, SortIsStableWithNullsFirstAscendingAndLastDescending) {
  ListTable table = names();
  auto up = host::sortRows(table, nullptr, {{0, false}});
  ASSERT_TRUE(up);
  EXPECT_EQ(order(*up), QList<qint64>({1, 5, 2, 4, 3, 0}));
  auto down = host::sortRows(table, nullptr, {{0, true}});
  ASSERT_TRUE(down);
  EXPECT_EQ(order(*down), QList<qint64>({0, 3, 2, 4, 1, 5}));
  // A second key orders what the first leaves equal.
  auto twoKeys = host::sortRows(table, nullptr, {{0, false}, {1, true}});
  ASSERT_TRUE(twoKeys);
  EXPECT_EQ(order(*twoKeys), QList<qint64>({5, 1, 4, 2, 3, 0}));
}

TEST(ViewRows, SortInRunsOnDiskGivesTheSameOrderAsInMemory) {
  QList<QVariantList> rows;
  QRandomGenerator random(7);
  for (int i = 0; i < 5000; ++i) {
    const int n = int(random.bounded(50));
    rows << QVariantList{n == 0 ? QVariant() : QVariant(QStringLiteral("k%1").arg(n)),
                         int(random.bounded(10))};
  }
  ListTable table(rows);
  for (const QList<host::SortKey>& keys :
       {QList<host::SortKey>{{0, false}}, QList<host::SortKey>{{1, true}, {0, false}}}) {
    auto inMemory = host::sortRows(table, nullptr, keys, {}, 1 << 30);
    auto inRuns = host::sortRows(table, nullptr, keys, {}, 333);
    ASSERT_TRUE(inMemory && inRuns);
    EXPECT_EQ(order(*inRuns), order(*inMemory));
  }
}

TEST(ViewRows, SortOnSeveralThreadsGivesTheSameOrderAsOnOne) {
  QList<QVariantList> rows;
  QRandomGenerator random(11);
  for (int i = 0; i < 250000; ++i)
    rows << QVariantList{QStringLiteral("k%1").arg(random.bounded(5000)), int(random.bounded(3))};
  const ListTable table(rows);
  ListTable one = table;
  const QList<host::SortKey> keys{{0, false}, {1, true}};
  auto alone = host::sortRows(one, nullptr, keys);
  int opened = 0;
  auto together = host::sortRows(
      [&]() -> host::Result<std::unique_ptr<host::ForeignTable>> {
        ++opened;
        return std::unique_ptr<host::ForeignTable>(std::make_unique<ListTable>(table));
      },
      nullptr, keys, {}, 4);
  ASSERT_TRUE(alone && together);
  EXPECT_GT(opened, 1) << "one reading per thread";
  EXPECT_EQ(order(*together), order(*alone));
}

TEST(ViewRows, FilterKeepsTheRowsEveryConditionHoldsForAndSortKeepsToThem) {
  ListTable table = names();
  auto name = host::query::Condition::parse("not blank", table.definition().fields[0]);
  auto number = host::query::Condition::parse(">1", table.definition().fields[1]);
  ASSERT_TRUE(name && number);
  auto kept = host::filterRows(table, {{0, *name}, {1, *number}});
  ASSERT_TRUE(kept);
  EXPECT_EQ(order(*kept), QList<qint64>({2, 3, 4}));
  auto sorted = host::sortRows(table, *kept, {{0, true}});
  ASSERT_TRUE(sorted);
  EXPECT_EQ(order(*sorted), QList<qint64>({3, 2, 4}));
}

TEST(ViewRows, ACancelledTaskSaysSo) {
  ListTable table = names();
  auto sorted = host::sortRows(table, nullptr, {{0, false}}, [](qint64, qint64) { return false; });
  ASSERT_FALSE(sorted);
  EXPECT_EQ(sorted.status().code(), Status::Code::Cancelled);
}

TEST(ViewRows, FindWrapsAroundBothWaysAndKeepsToItsField) {
  ListTable table = names();
  host::FindRequest request;
  request.text = QStringLiteral("B");
  struct Case {
    const char* name;
    qint64 from;
    bool forward;
    qint64 row;
  } cases[] = {{"on from the first", 0, true, 3},
               {"round past the end", 3, true, 0},
               {"back from the start", 0, false, 3},
               {"back", 3, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto found = host::findCell(table, request, c.from, c.forward);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->row, c.row);
  }
  request.caseSensitivity = Qt::CaseSensitive;
  EXPECT_EQ(host::findCell(table, request, 3, true)->row, 3) << "the one match, found last";
  request.text = QStringLiteral("4");
  request.match = host::FindRequest::Match::Exact;
  EXPECT_EQ(host::findCell(table, request, 0, true)->row, 3);
  request.field = 0;
  EXPECT_EQ(host::findCell(table, request, 0, true)->row, -1);
}

TEST(ViewRows, FindAndFilterInAParadoxTableAnswerAsReadRowByRow) {
  // Over several blocks, text in Latin-1 letters of both cases, values
  // blank and shorter than their fields.
  QTemporaryDir dir;
  const QString path = dir.filePath("PEOPLE.DB");
  const QStringList names = {"Ann", "\u00c4nne", "\u00e4NNE", "bob", "Bobby", "", "Zo\u00eb", "ann b"};
  const QStringList cities = {"York", "york", "Bath", "", "Yorkton"};
  QList<QVariantList> rows;
  for (int i = 0; i < 700; ++i)
    rows << QVariantList{names[i % names.size()].isEmpty() ? QVariant() : names[i % names.size()],
                         cities[i % cities.size()].isEmpty() ? QVariant() : cities[i % cities.size()],
                         i, i % 4 ? QVariant(i / 8.0) : QVariant()};
  rows[650][0] = "Quentin";  // one row only, past the first blocks
  ASSERT_TRUE(host::paradox::writeTable(path,
                                        {"PEOPLE.DB",
                                         {{"Name", FieldType::Alpha, 10},
                                          {"City", FieldType::Alpha, 8},
                                          {"N", FieldType::Long, 0},
                                          {"Price", FieldType::Number, 0}},
                                         0},
                                        rows));
  auto table = host::ForeignTable::open(path);
  ASSERT_TRUE(table) << table.status().message().toStdString();
  RowByRow oneByOne(**table);

  using Match = host::FindRequest::Match;
  struct Find {
    const char* text;
    int field;
    Match match;
    Qt::CaseSensitivity cs;
  } finds[] = {
      {"\u00e4nne", 0, Match::Exact, Qt::CaseInsensitive},
      {"\u00e4nne", 0, Match::Exact, Qt::CaseSensitive},
      {"ann", 0, Match::StartsWith, Qt::CaseInsensitive},
      {"N", 0, Match::Contains, Qt::CaseSensitive},
      {"y b", 0, Match::Contains, Qt::CaseInsensitive},
      {"Quentin", 0, Match::Exact, Qt::CaseInsensitive},
      {"nobody", 0, Match::Contains, Qt::CaseInsensitive},
      {"annexed text", 0, Match::Contains, Qt::CaseInsensitive},
      {"York", -1, Match::Exact, Qt::CaseSensitive},
      {"5", -1, Match::Contains, Qt::CaseInsensitive},
      {"12.5", 3, Match::Exact, Qt::CaseInsensitive},
  };
  for (const Find& f : finds) {
    host::FindRequest request;
    request.text = QString::fromUtf8(f.text);
    request.field = f.field;
    request.match = f.match;
    request.caseSensitivity = f.cs;
    for (const qint64 from : {0, 5, 349, 650, 699}) {
      for (const bool forward : {true, false}) {
        SCOPED_TRACE(QStringLiteral("%1 in field %2 from %3 %4")
                         .arg(request.text)
                         .arg(f.field)
                         .arg(from)
                         .arg(forward ? "on" : "back")
                         .toStdString());
        auto inBlocks = host::findCell(**table, request, from, forward);
        auto rowByRow = host::findCell(oneByOne, request, from, forward);
        ASSERT_TRUE(inBlocks && rowByRow);
        EXPECT_EQ(inBlocks->row, rowByRow->row);
        EXPECT_EQ(inBlocks->field, rowByRow->field);
      }
    }
  }
  EXPECT_EQ(host::findCell(**table, {QStringLiteral("quentin"), 0, Match::Exact}, 0, true)->row,
            650);

  const auto& fields = (*table)->definition().fields;
  struct Filter {
    const char* name;
    const char* city;
  } filters[] = {{"\u00c4nne", nullptr}, {nullptr, "York"}, {"bob", "Bath"},
                 {"Ann", "Yorkton"},  {"blank", nullptr},  {"Toolongforthefield", nullptr},
                 {nullptr, "not York"}};
  for (const Filter& f : filters) {
    SCOPED_TRACE(QStringLiteral("%1 / %2").arg(f.name, f.city).toStdString());
    QList<host::FieldCondition> conditions;
    if (f.name) {
      auto name = host::query::Condition::parse(QString::fromUtf8(f.name), fields[0]);
      ASSERT_TRUE(name);
      conditions.append({0, *name});
    }
    if (f.city) {
      auto city = host::query::Condition::parse(QString::fromUtf8(f.city), fields[1]);
      ASSERT_TRUE(city);
      conditions.append({1, *city});
    }
    auto inBlocks = host::filterRows(**table, conditions);
    auto rowByRow = host::filterRows(oneByOne, conditions);
    ASSERT_TRUE(inBlocks && rowByRow);
    EXPECT_EQ(order(*inBlocks), order(*rowByRow));
  }
}
