#include "paradox/code_page_guess.h"

#include <unicode/ucsdet.h>

#include <QString>
#include <algorithm>
#include <memory>

#include "paradox/code_page.h"

namespace host::paradox {

namespace {

constexpr double kReadsWell = 0.8;     // the current code page is kept
constexpr double kClearlyRight = 0.9;  // another replaces it
constexpr int kIcuSure = 50;           // ICU's confidence, 0 to 100
constexpr int kIcuDoubts = 10;
// The DOS code pages tables were kept in, which ICU does not detect.
constexpr int kDosPages[] = {866, 437, 850, 852, 737, 857, 862, 865, 855, 860, 861, 863, 869};

// The code page of a charset ICU names; 0 for one a table cannot be in.
int codePageOfCharset(const char* name) {
  const QByteArray charset(name);
  if (charset.startsWith("windows-")) return charset.mid(8).toInt();
  if (charset == "ISO-8859-1") return 1252;  // which holds all of it
  if (charset.startsWith("ISO-8859-")) return 28590 + charset.mid(9).toInt();
  if (charset == "KOI8-R") return 20866;
  if (charset == "Shift_JIS") return 932;
  if (charset == "GB18030") return 936;
  if (charset == "EUC-KR") return 949;
  if (charset == "Big5") return 950;
  return 0;
}

struct Match {
  int codePage;
  int confidence;
};

// ICU's judgement of every code page it detects, the likeliest first.
std::vector<Match> icuMatches(const QByteArray& text) {
  std::vector<Match> found;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCharsetDetector, decltype(&ucsdet_close)> detector(ucsdet_open(&status),
                                                                      &ucsdet_close);
  if (U_FAILURE(status)) return found;
  ucsdet_setText(detector.get(), text.constData(), int32_t(text.size()), &status);
  int32_t count = 0;
  const UCharsetMatch** matches = ucsdet_detectAll(detector.get(), &count, &status);
  if (U_FAILURE(status)) return found;
  for (int32_t i = 0; i < count; ++i) {
    const char* name = ucsdet_getName(matches[i], &status);
    const int confidence = ucsdet_getConfidence(matches[i], &status);
    if (U_FAILURE(status)) return found;
    const int page = codePageOfCharset(name);
    if (page == 0 || !CodePage(page).ok()) continue;
    if (std::none_of(found.begin(), found.end(),
                     [&](const Match& m) { return m.codePage == page; }))
      found.push_back({page, confidence});
  }
  return found;
}

bool isGarbage(QChar c) {
  const char16_t u = c.unicode();
  return c == QChar::ReplacementCharacter || (u >= 0x80 && u < 0xA0) ||
         (u >= 0x2500 && u < 0x25A0) || c.category() == QChar::Other_Control ||
         c.category() == QChar::Other_PrivateUse;
}

// Whether a word's letters keep one script and a case a word has: all
// small, all capitals, or a capital and then small ones.
bool isWord(const QString& word) {
  QChar::Script script = QChar::Script_Unknown;
  bool small = false;
  for (qsizetype i = 0; i < word.size(); ++i) {
    const QChar c = word[i];
    const QChar::Script s = c.script();
    if (s != QChar::Script_Common && s != QChar::Script_Inherited) {
      if (script != QChar::Script_Unknown && s != script) return false;
      script = s;
    }
    if (c.isLower()) small = true;
    if (c.isUpper() && small) return false;
  }
  return true;
}

}  // namespace

double readability(const QByteArray& text, int codePage) {
  const QString decoded = sharedCodePage(codePage).decode(text);
  qint64 good = 0;
  qint64 bad = 0;
  for (qsizetype i = 0; i < decoded.size();) {
    const QChar c = decoded[i];
    if (!c.isLetter()) {
      if (isGarbage(c)) ++bad;
      ++i;
      continue;
    }
    qsizetype end = i;
    int past = 0;  // its letters past ASCII
    while (end < decoded.size() && (decoded[end].isLetter() || decoded[end].isMark())) {
      if (decoded[end].unicode() >= 0x80) ++past;
      ++end;
    }
    (isWord(decoded.mid(i, end - i)) ? good : bad) += past;
    i = end;
  }
  return good + bad == 0 ? 1.0 : double(good) / double(good + bad);
}

std::optional<int> betterCodePage(const QByteArray& text, int current) {
  if (std::all_of(text.begin(), text.end(), [](char c) { return quint8(c) < 0x80; }))
    return std::nullopt;
  const std::vector<Match> icu = icuMatches(text);
  const auto known =
      std::find_if(icu.begin(), icu.end(), [&](const Match& m) { return m.codePage == current; });
  // ICU judges the code pages it knows, and the rest decode into words.
  if (!icu.empty() && icu.front().codePage != current && icu.front().confidence >= kIcuSure &&
      (known == icu.end() ? readability(text, current) < kReadsWell
                          : known->confidence <= kIcuDoubts) &&
      readability(text, icu.front().codePage) >= kClearlyRight)
    return icu.front().codePage;
  if (readability(text, current) >= kReadsWell) return std::nullopt;
  int best = 0;
  double bestScore = kClearlyRight;
  std::vector<int> candidates(std::begin(kDosPages), std::end(kDosPages));
  for (const Match& m : icu) candidates.push_back(m.codePage);
  for (int page : candidates) {
    if (page == current || !CodePage(page).ok()) continue;
    const double score = readability(text, page);
    if (score > bestScore) {
      best = page;
      bestScore = score;
    }
  }
  if (best == 0) return std::nullopt;
  return best;
}

}  // namespace host::paradox
