#include "host/tables/paradox/code_page.h"

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>

namespace host::paradox {

namespace {

size_t utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

// Runs one iconv conversion; an unconvertible byte or character becomes
// `replacement` and the conversion goes on after it.
QByteArray convert(iconv_t cd, const char* in, size_t inLeft, const QByteArray& replacement,
                   bool utf8Input) {
  QByteArray out;
  out.reserve(qsizetype(inLeft) * 2 + 8);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char buffer[1024];
  auto* input = const_cast<char*>(in);
  while (inLeft > 0) {
    char* output = buffer;
    size_t outLeft = sizeof buffer;
    const size_t rc = iconv(cd, &input, &inLeft, &output, &outLeft);
    out.append(buffer, qsizetype(output - buffer));
    if (rc != size_t(-1)) continue;
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL: skip what cannot be converted.
    out.append(replacement);
    const size_t skip = qMin(inLeft, utf8Input ? utf8SequenceLength(quint8(*input)) : size_t(1));
    input += skip;
    inLeft -= skip;
  }
  return out;
}

// Each byte's character when `toUtf8` converts every byte alone to one
// character of the basic plane (an undefined byte to U+FFFD); empty when
// some byte starts a longer sequence.
std::vector<char16_t> byteChars(iconv_t toUtf8) {
  std::vector<char16_t> chars(256);
  for (int b = 0; b < 256; ++b) {
    char in = char(b);
    char out[8];
    char* input = &in;
    size_t inLeft = 1;
    char* output = out;
    size_t outLeft = sizeof out;
    iconv(toUtf8, nullptr, nullptr, nullptr, nullptr);
    if (iconv(toUtf8, &input, &inLeft, &output, &outLeft) == size_t(-1)) {
      // A byte that starts a longer sequence: not a code page of single bytes.
      if (errno == EINVAL) return {};
      chars[size_t(b)] = QChar::ReplacementCharacter;
      continue;
    }
    const QString text = QString::fromUtf8(out, qsizetype(output - out));
    if (text.size() != 1) return {};
    chars[size_t(b)] = text[0].unicode();
  }
  return chars;
}

// The byte table of the code page iconv knows as `name`, made once for the
// process: its 256 conversions cost more than all the rest of a table's open.
std::vector<char16_t> sharedByteChars(const QByteArray& name, iconv_t toUtf8) {
  static std::mutex lock;
  static std::map<QByteArray, std::vector<char16_t>> tables;
  const std::lock_guard<std::mutex> guard(lock);
  auto found = tables.find(name);
  if (found == tables.end()) found = tables.emplace(name, byteChars(toUtf8)).first;
  return found->second;
}

}  // namespace

QByteArray iconvName(int codePage) {
  switch (codePage) {
    case kHpRoman8:
      return "ROMAN8";
    case 10000:
      return "MACINTOSH";
    case 20866:
      return "KOI8-R";
    case 21866:
      return "KOI8-U";
    default:
      if (codePage >= 28591 && codePage <= 28606)
        return "ISO-8859-" + QByteArray::number(codePage - 28590);
      return "CP" + QByteArray::number(codePage);
  }
}

CodePage::CodePage(int codePage) : m_number(codePage) {
  const QByteArray name = iconvName(codePage);
  if (codePage > 0) {
    m_toUtf8 = iconv_open("UTF-8", name.constData());
    m_fromUtf8 = iconv_open((name + "//TRANSLIT").constData(), "UTF-8");
    m_exactly = iconv_open(name.constData(), "UTF-8");
  }
  m_ok = m_toUtf8 != iconv_t(-1) && m_fromUtf8 != iconv_t(-1) && m_exactly != iconv_t(-1);
  if (!m_ok) {
    for (iconv_t* cd : {&m_toUtf8, &m_fromUtf8, &m_exactly}) {
      if (*cd != iconv_t(-1)) iconv_close(*cd);
    }
    m_toUtf8 = iconv_open("UTF-8", "ISO-8859-1");
    m_fromUtf8 = iconv_open("ISO-8859-1//TRANSLIT", "UTF-8");
    m_exactly = iconv_open("ISO-8859-1", "UTF-8");
  }
  m_byteChars = sharedByteChars(m_ok ? name : QByteArray("ISO-8859-1"), m_toUtf8);
}

CodePage::~CodePage() {
  for (iconv_t cd : {m_toUtf8, m_fromUtf8, m_exactly}) {
    if (cd != iconv_t(-1)) iconv_close(cd);
  }
}

QString CodePage::decode(const char* bytes, qsizetype length) const {
  if (length <= 0) return QString();
  if (!m_byteChars.empty()) {
    QString text(length, Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < length; ++i) out[i] = QChar(m_byteChars[quint8(bytes[i])]);
    return text;
  }
  return QString::fromUtf8(convert(m_toUtf8, bytes, size_t(length), "\xEF\xBF\xBD", false));
}

const CodePage& sharedCodePage(int codePage) {
  thread_local std::vector<std::unique_ptr<CodePage>> kept;
  for (const auto& page : kept) {
    if (page->number() == codePage) return *page;
  }
  kept.push_back(std::make_unique<CodePage>(codePage));
  return *kept.back();
}

std::optional<QByteArray> CodePage::encodeExactly(const QString& text, QChar* missing) const {
  // Character by character, so the one the code page lacks can be named.
  QByteArray out;
  out.reserve(text.size());
  iconv(m_exactly, nullptr, nullptr, nullptr, nullptr);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    const QByteArray utf8 = text.mid(i, length).toUtf8();
    char buffer[16];
    auto* input = const_cast<char*>(utf8.constData());
    size_t inLeft = size_t(utf8.size());
    char* output = buffer;
    size_t outLeft = sizeof buffer;
    // U+FFFD is what decoding made of a byte the code page does not define.
    if (text[i] == QChar::ReplacementCharacter ||
        iconv(m_exactly, &input, &inLeft, &output, &outLeft) == size_t(-1) || inLeft != 0) {
      if (missing) *missing = text[i];
      return std::nullopt;
    }
    out.append(buffer, qsizetype(output - buffer));
    i += length - 1;
  }
  return out;
}

QByteArray CodePage::encode(const QString& text) const {
  const QByteArray utf8 = text.toUtf8();
  if (utf8.isEmpty()) return QByteArray();
  return convert(m_fromUtf8, utf8.constData(), size_t(utf8.size()), "?", true);
}

}  // namespace host::paradox
