// Rows written on to a temporary file read back as they went in, in order
// and out of it.
#include "host/query/spilled_rows.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace {

QVariantList rowNumber(int i) {
  return {i,
          qlonglong(i) << 40,
          i / 4.0,
          i % 2 == 0,
          QString("row %1 ÅŽ").arg(i),
          i % 5 == 0 ? QVariant(QString("")) : QVariant(),
          QByteArray(i % 7, char(i)),
          QDate(2000, 1, 1).addDays(i),
          QTime(0, 0).addMSecs(i * 1001),
          QDateTime(QDate(1999, 12, 31), QTime(23, 59)).addSecs(i),
          QVariantList{i, QStringList{"a", QString::number(i)}}};
}

TEST(SpilledRows, RowsOnFileReadBackAsTheyWentIn) {
  for (const qint64 budget : {qint64(0), qint64(1) << 30}) {
    SCOPED_TRACE(budget);
    host::query::SpilledRows rows({}, {}, budget);
    const int count = 1000;
    for (int i = 0; i < count; ++i) ASSERT_TRUE(rows.append(rowNumber(i)));
    ASSERT_TRUE(rows.finish());
    EXPECT_EQ(rows.spilled(), budget == 0);
    ASSERT_EQ(rows.rowCount(), count);
    for (int i = 0; i < count; ++i) {
      auto row = rows.row(i);
      ASSERT_TRUE(row);
      ASSERT_EQ(*row, rowNumber(i)) << i;
    }
    // Back and forth, within the rows between two kept places and across.
    for (const int i : {999, 0, 37, 36, 35, 500, 531, 532, 1, 998}) {
      auto row = rows.row(i);
      ASSERT_TRUE(row);
      EXPECT_EQ(*row, rowNumber(i)) << i;
    }
    EXPECT_FALSE(rows.row(count));
  }
}

}  // namespace
