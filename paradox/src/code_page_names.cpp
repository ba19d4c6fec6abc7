#include "paradox/code_page_names.h"

#include <QRegularExpression>

#include "paradox/code_page.h"
#include "paradox/language_driver.h"

namespace host::paradox {

namespace {

constexpr int kIsoBase = 28590;  // ISO-8859-n is Windows' 28590 + n

std::optional<int> spelledCodePage(const QString& word) {
  static const QRegularExpression kNumbered(
      QStringLiteral("^(?:cp-?|ibm-?|windows-?|win-?|ms-?)?(\\d{3,5})$"),
      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression kIso(QStringLiteral("^iso[-_ ]?8859[-_ ]?(\\d{1,2})$"),
                                       QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression kLatin(QStringLiteral("^latin-?(\\d{1,2})$"),
                                         QRegularExpression::CaseInsensitiveOption);
  if (const auto m = kNumbered.match(word); m.hasMatch()) return m.captured(1).toInt();
  if (const auto m = kIso.match(word); m.hasMatch()) return kIsoBase + m.captured(1).toInt();
  if (const auto m = kLatin.match(word); m.hasMatch()) {
    // Latin-n is not ISO-8859-n past Latin-4.
    static const int kLatinParts[] = {0, 1, 2, 3, 4, 9, 10, 13, 14, 15, 16};
    const int n = m.captured(1).toInt();
    if (n >= 1 && n <= 10) return kIsoBase + kLatinParts[n];
    return std::nullopt;
  }
  const QString lower = word.toLower();
  if (lower == QLatin1String("roman8") || lower == QLatin1String("hp-roman8") ||
      lower == QLatin1String("hproman8") || lower == QLatin1String("roman-8") ||
      lower == QLatin1String("r8"))
    return kHpRoman8;
  if (lower == QLatin1String("koi8-r") || lower == QLatin1String("koi8r")) return 20866;
  if (lower == QLatin1String("koi8-u") || lower == QLatin1String("koi8u")) return 21866;
  if (lower == QLatin1String("mac") || lower == QLatin1String("macintosh") ||
      lower == QLatin1String("macroman") || lower == QLatin1String("mac-roman"))
    return 10000;
  if (lower == QLatin1String("ascii") || lower == QLatin1String("us-ascii")) return std::nullopt;
  if (const LanguageDriver* driver = languageDriverNamed(word.toLatin1())) return driver->codePage;
  return std::nullopt;
}

}  // namespace

std::optional<int> codePageNamed(const QString& name) {
  const QString word = name.trimmed();
  if (word.isEmpty()) return std::nullopt;
  const std::optional<int> page = spelledCodePage(word);
  if (!page || *page <= 0 || !CodePage(*page).ok()) return std::nullopt;
  return page;
}

QString acceptedCodePageNames() {
  return QStringLiteral(
      "a code page's number (866, 1251), cp866, ibm866, windows-1251, win1251, "
      "iso-8859-5, latin1 to latin10, koi8-r, koi8-u, mac, roman8, hp-roman8, "
      "or a language driver's name (cyrr, intl850, ANSII850, BLROM800), in any case");
}

QString codePageLabel(int codePage) {
  if (codePage == kHpRoman8) return QStringLiteral("HP Roman-8");
  if (codePage == 10000) return QStringLiteral("Mac Roman");
  if (codePage == 20866) return QStringLiteral("KOI8-R");
  if (codePage == 21866) return QStringLiteral("KOI8-U");
  if (codePage == 65001) return QStringLiteral("UTF-8");
  if (codePage > kIsoBase && codePage <= kIsoBase + 16)
    return QStringLiteral("ISO-8859-%1").arg(codePage - kIsoBase);
  return QStringLiteral("CP%1").arg(codePage);
}

}  // namespace host::paradox
