#include "paradox/code_page.h"

#include <gtest/gtest.h>

namespace px = host::paradox;

TEST(CodePage, DecodesAndEncodesEachCodePageExactly) {
  const struct {
    const char* name;
    int codePage;
    QByteArray bytes;
    const char* text;
  } cases[] = {
      {"DOS Cyrillic", 866, "\x8F\xE0\xA8\xA2\xA5\xE2", "Привет"},
      {"Windows Cyrillic", 1251, "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},
      {"DOS United States", 437, "\x82\x9A\xE1", "éÜß"},
      {"HP Roman-8", px::kHpRoman8, "Cr\xC9me", "Crème"},
      {"Japanese, two bytes a character", 932, "\x93\xFA\x96\x7B", "日本"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const px::CodePage page(c.codePage);
    ASSERT_TRUE(page.ok());
    EXPECT_EQ(page.decode(c.bytes), QString::fromUtf8(c.text));
    EXPECT_EQ(page.encodeExactly(QString::fromUtf8(c.text)), c.bytes);
  }
}

TEST(CodePage, WhatACodePageLacksIsNamedAndNeverReplaced) {
  const px::CodePage windows(1251);
  // 0x98 is no character of CP1251: it decodes as U+FFFD and cannot go back.
  const QString decoded = windows.decode(QByteArray("a\x98z"));
  EXPECT_EQ(decoded, QString::fromUtf8("a\xEF\xBF\xBDz"));
  QChar missing;
  EXPECT_FALSE(windows.encodeExactly(decoded, &missing));
  EXPECT_FALSE(windows.encodeExactly(QString::fromUtf8("Grüße"), &missing));
  EXPECT_EQ(missing, QChar(0xFC));
}

TEST(CodePage, ACodePageIconvDoesNotKnowKeepsEveryByteAsLatin1) {
  const px::CodePage unknown(4242);
  EXPECT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.decode(QByteArray("Cr\xE8me")), QString::fromUtf8("Crème"));
  EXPECT_EQ(unknown.encode(QString::fromUtf8("Crème")), QByteArray("Cr\xE8me"));
  EXPECT_EQ(unknown.encodeExactly(QString::fromUtf8("Crème")), QByteArray("Cr\xE8me"));
}
