// A rewrite keeps the old header's size and layout, so that a table of an
// early level reads as its own application wrote it.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "paradox/paradox_format.h"
#include "paradox/paradox_rewrite.h"
#include "paradox/paradox_table.h"
#include "tests/paradox/paradox_test_support.h"
#include "tests/paradox/post_test_support.h"
#include "tests/paradox/pxlib_oracle.h"
#include "tests/support/file_bytes.h"

namespace {

namespace px = host::paradox;

TEST(RewriteHeader, ALevelThreeTableKeepsItsHeadersSizeLayoutAndBlocks) {
  SKIP_WITHOUT_FIXTURES();
  QTemporaryDir dir;
  const QString path = copyFamily("mtdemo/CUSTOMER.DB", dir.path());
  const QByteArray before = readFile(path);
  const int headerSize = px::le16(before.constData() + 2);
  ASSERT_EQ(headerSize, 348);
  auto table = px::ParadoxTable::open(path);
  ASSERT_TRUE(table);
  QTemporaryDir out;
  auto names = px::rewriteTable(path, **table, px::samePlan((*table)->definition()), out.path());
  ASSERT_TRUE(names) << names.status().message().toStdString();
  const QByteArray after = readFile(out.filePath("CUSTOMER.DB"));
  EXPECT_EQ(px::le16(after.constData() + 2), headerSize);
  // Past the counts, the field list, the names and all: byte for byte.
  EXPECT_EQ(after.mid(0x58, headerSize - 0x58), before.mid(0x58, headerSize - 0x58));
  EXPECT_EQ(px::le16(after.constData() + 0x0C), px::le16(before.constData() + 0x0C));
  EXPECT_EQ(after.size(), before.size());
  auto again = px::ParadoxTable::open(out.filePath("CUSTOMER.DB"));
  ASSERT_TRUE(again);
  ASSERT_EQ((*again)->rowCount(), 28);
  for (qint64 i = 0; i < 28; ++i) EXPECT_EQ((*again)->row(i).value(), (*table)->row(i).value());
  auto pxlib = PxTable::open(out.filePath("CUSTOMER.DB"));
  ASSERT_TRUE(pxlib);
  EXPECT_EQ(pxlib->records(), 28);
  int entries = 0;
  QString why;
  EXPECT_TRUE(pxlibReadsPrimaryIndex(out.filePath("CUSTOMER.PX"), &entries, &why))
      << why.toStdString();
}

}  // namespace
