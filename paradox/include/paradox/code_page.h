#pragma once

#include <iconv.h>

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace host::paradox {

// HP Roman-8 has no number of its own in a header; tables in it say so by
// their sort order. This number stands for it.
constexpr int kHpRoman8 = 1051;

// Text of a table's code page (437, 850, 866, 1251, 1252 ...) to and from
// Unicode through iconv. A code page iconv does not know falls back to
// Latin-1, which keeps every byte; ok() tells the two apart.
class CodePage {
 public:
  explicit CodePage(int codePage);
  ~CodePage();
  CodePage(const CodePage&) = delete;
  CodePage& operator=(const CodePage&) = delete;

  int number() const { return m_number; }
  // Whether each character is one byte, so that equal text is equal bytes.
  bool singleBytes() const { return m_byteChars != nullptr; }
  bool ok() const { return m_ok; }

  QString decode(const char* bytes, qsizetype length) const;
  QString decode(const QByteArray& bytes) const { return decode(bytes.constData(), bytes.size()); }
  // The same text in UTF-8 appended to `out`, without a QString between for
  // a code page of one byte a character.
  void appendUtf8(const char* bytes, qsizetype length, QByteArray& out) const;
  // Characters the code page lacks become '?'.
  QByteArray encode(const QString& text) const;
  // The text's bytes, or nothing when the code page lacks one of its
  // characters; `missing` (when given) then holds the first of them.
  std::optional<QByteArray> encodeExactly(const QString& text, QChar* missing = nullptr) const;

 private:
  // Opened on first use: a table that is only read in a code page of single
  // bytes never needs one, and opening them costs more than reading a screen.
  iconv_t converter(iconv_t& cd, const char* to, const char* from) const;

  int m_number;
  bool m_ok = false;
  QByteArray m_name;  // iconv's name of the code page used: Latin-1 when !m_ok
  mutable iconv_t m_toUtf8 = iconv_t(-1);
  mutable iconv_t m_fromUtf8 = iconv_t(-1);
  mutable iconv_t m_exactly = iconv_t(-1);
  // Each byte's character, for a code page of one byte a character; null
  // for one with longer sequences (932, 936 ...). Made once for the process.
  const std::vector<char16_t>* m_byteChars = nullptr;
};

// A code page kept for this thread, for callers that convert a value at a
// time: making one opens iconv and builds its table of characters.
const CodePage& sharedCodePage(int codePage);

// The name iconv knows a Paradox code page number by ("CP866", "ROMAN8" for
// HP Roman-8 ...).
QByteArray iconvName(int codePage);

}  // namespace host::paradox
