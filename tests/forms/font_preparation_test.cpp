// The font configuration loaded ahead of Qt is the one Qt then uses.
#include "host/forms/font_preparation.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <QFont>
#include <QFontInfo>

namespace {

// The family fontconfig itself picks for `family`, from the loaded
// configuration.
QString matchedFamily(const char* family) {
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  QString found;
  FcChar8* name = nullptr;
  if (match && FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch)
    found = QString::fromUtf8(reinterpret_cast<const char*>(name));
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return found;
}

TEST(FontPreparation, QtFindsTheFacesOfTheConfigurationLoadedAhead) {
  {
    host::FontPreparation fonts;
    fonts.wait();
    fonts.wait();  // a second wait returns at once
  }
  // The forms' face: on a system without Arial, its metric twin.
  const QString expected = matchedFamily("Arial");
  ASSERT_FALSE(expected.isEmpty()) << "fontconfig matches no face at all";
  EXPECT_EQ(QFontInfo(QFont(QStringLiteral("Arial"), 8)).family(), expected);
}

TEST(FontPreparation, EndsItsLoadWhenLeftWithoutWaiting) {
  // Going out of scope while loading must neither end the process nor leave
  // the thread running.
  for (int i = 0; i < 3; ++i) host::FontPreparation fonts;
  EXPECT_FALSE(matchedFamily("Sans").isEmpty());
}

}  // namespace
