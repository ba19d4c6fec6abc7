#include "host/windows/code_pages.h"

#include "paradox/code_page.h"
#include "paradox/code_page_names.h"

namespace host {

namespace {

// Every code page a Paradox header or sort order names that this machine's
// iconv knows.
QList<CodePage> knownPages() {
  const QList<CodePage> candidates = {
      {437, QStringLiteral("CP437 (DOS United States)")},
      {737, QStringLiteral("CP737 (DOS Greek)")},
      {775, QStringLiteral("CP775 (DOS Baltic)")},
      {850, QStringLiteral("CP850 (DOS Western Europe)")},
      {852, QStringLiteral("CP852 (DOS Central Europe)")},
      {855, QStringLiteral("CP855 (DOS Cyrillic, IBM)")},
      {857, QStringLiteral("CP857 (DOS Turkish)")},
      {860, QStringLiteral("CP860 (DOS Portuguese)")},
      {861, QStringLiteral("CP861 (DOS Icelandic)")},
      {862, QStringLiteral("CP862 (DOS Hebrew)")},
      {863, QStringLiteral("CP863 (DOS Canadian French)")},
      {864, QStringLiteral("CP864 (DOS Arabic)")},
      {865, QStringLiteral("CP865 (DOS Nordic)")},
      {866, QStringLiteral("CP866 (DOS Cyrillic)")},
      {869, QStringLiteral("CP869 (DOS Greek 2)")},
      {874, QStringLiteral("CP874 (Thai)")},
      {932, QStringLiteral("CP932 (Japanese)")},
      {936, QStringLiteral("CP936 (Simplified Chinese)")},
      {949, QStringLiteral("CP949 (Korean)")},
      {950, QStringLiteral("CP950 (Traditional Chinese)")},
      {1250, QStringLiteral("CP1250 (Windows Central Europe)")},
      {1251, QStringLiteral("CP1251 (Windows Cyrillic)")},
      {1252, QStringLiteral("CP1252 (Windows Western Europe)")},
      {1253, QStringLiteral("CP1253 (Windows Greek)")},
      {1254, QStringLiteral("CP1254 (Windows Turkish)")},
      {1255, QStringLiteral("CP1255 (Windows Hebrew)")},
      {1256, QStringLiteral("CP1256 (Windows Arabic)")},
      {1257, QStringLiteral("CP1257 (Windows Baltic)")},
      {1258, QStringLiteral("CP1258 (Windows Vietnamese)")},
      {10000, QStringLiteral("Mac Roman")},
      {paradox::kHpRoman8, QStringLiteral("HP Roman-8")},
  };
  QList<CodePage> known;
  for (const CodePage& page : candidates) {
    if (paradox::CodePage(page.number).ok()) known << page;
  }
  return known;
}

}  // namespace

const QList<CodePage>& codePages() {
  static const QList<CodePage> kPages = knownPages();
  return kPages;
}

QString codePageName(int number) {
  for (const CodePage& page : codePages()) {
    if (page.number == number) return page.name;
  }
  return paradox::codePageLabel(number);
}

}  // namespace host
