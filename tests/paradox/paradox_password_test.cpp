#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "paradox/foreign_table.h"
#include "paradox/paradox_crypt.h"
#include "tests/paradox/pxlib_oracle.h"

using host::ForeignOpenOptions;
using host::ForeignTable;
using host::Status;

TEST(ParadoxPassword, OnlyTheRightPasswordOpensATablePxlibEncrypted) {
  QTemporaryDir dir;
  const QString path = dir.filePath("secret.db");
  const QList<QPair<int, QByteArray>> rows = {{1, "first"}, {2, "second"}, {300, "third"}};
  ASSERT_TRUE(writePxlibTable(path, rows, "Geheim7"));

  struct Case {
    const char* name;
    const char* password;
    bool opens;
  } cases[] = {{"right", "Geheim7", true},
               {"wrong", "geheim7", false},
               {"empty", "", false},
               {"longer", "Geheim77", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ForeignOpenOptions options;
    options.password = QString::fromLatin1(c.password);
    auto table = ForeignTable::open(path, options);
    ASSERT_EQ(bool(table), c.opens) << (table ? "" : table.status().message().toStdString());
    if (!c.opens) {
      EXPECT_EQ(table.status().code(), Status::Code::Refused);
      EXPECT_TRUE(table.status().message().contains("secret.db"));
      EXPECT_TRUE(table.status().message().contains("password"));
      continue;
    }
    EXPECT_TRUE((*table)->info().encrypted);
    ASSERT_EQ((*table)->rowCount(), rows.size());
    for (int i = 0; i < rows.size(); ++i) {
      auto row = (*table)->row(i);
      ASSERT_TRUE(row) << row.status().message().toStdString();
      EXPECT_EQ((*row)[0], rows[i].first);
      EXPECT_EQ((*row)[1], QString::fromLatin1(rows[i].second));
    }
  }
}

TEST(ParadoxPassword, AnUnprotectedTableNeedsNoPassword) {
  QTemporaryDir dir;
  const QString path = dir.filePath("open.db");
  ASSERT_TRUE(writePxlibTable(path, {{7, "seven"}}, nullptr));
  auto table = ForeignTable::open(path);
  ASSERT_TRUE(table) << table.status().message().toStdString();
  EXPECT_FALSE((*table)->info().encrypted);
  EXPECT_EQ((*table)->row(0).value()[1], "seven");
}

TEST(ParadoxPassword, EncryptionRoundTripsEveryBlockNumber) {
  QByteArray block(2048, '\0');
  for (int i = 0; i < block.size(); ++i) block[i] = char(i * 7);
  const quint32 key = host::paradox::passwordChecksum("Geheim7");
  for (int number : {1, 2, 255, 256}) {
    QByteArray copy = block;
    host::paradox::encryptTableBlock(copy.data(), int(copy.size()), key, number);
    EXPECT_NE(copy, block);
    host::paradox::decryptTableBlock(copy.data(), int(copy.size()), key, number);
    EXPECT_EQ(copy, block) << number;
  }
}
