#include "paradox/code_page.h"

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

// What the process knows of a code page: whether iconv converts it both
// ways, and its byte table. Finding out opens three converters and makes
// 256 conversions, more than all the rest of a table's open.
struct Known {
  bool ok = false;
  std::vector<char16_t> byteChars;
};

const Known& known(const QByteArray& name) {
  static std::mutex lock;
  static std::map<QByteArray, Known> pages;  // nodes stay put: handed-out references hold
  const std::lock_guard<std::mutex> guard(lock);
  auto found = pages.find(name);
  if (found != pages.end()) return found->second;
  Known page;
  bool unknown = false;  // iconv said it has no such conversion, not that it could not open one
  auto open = [&](const QByteArray& to, const QByteArray& from) {
    const iconv_t cd = iconv_open(to.constData(), from.constData());
    if (cd == iconv_t(-1)) unknown = unknown || errno == EINVAL;
    return cd;
  };
  const iconv_t toUtf8 = open("UTF-8", name);
  const iconv_t fromUtf8 = open(name + "//TRANSLIT", "UTF-8");
  const iconv_t exactly = open(name, "UTF-8");
  page.ok = toUtf8 != iconv_t(-1) && fromUtf8 != iconv_t(-1) && exactly != iconv_t(-1);
  if (page.ok) page.byteChars = byteChars(toUtf8);
  for (iconv_t cd : {toUtf8, fromUtf8, exactly}) {
    if (cd != iconv_t(-1)) iconv_close(cd);
  }
  // A failure for want of resources (no file descriptor left) is asked
  // again next time rather than kept for the process.
  static const Known kNotNow;
  if (!page.ok && !unknown) return kNotNow;
  return pages.emplace(name, std::move(page)).first->second;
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
    case 65001:
      return "UTF-8";
    default:
      if (codePage >= 28591 && codePage <= 28606)
        return "ISO-8859-" + QByteArray::number(codePage - 28590);
      return "CP" + QByteArray::number(codePage);
  }
}

CodePage::CodePage(int codePage) : m_number(codePage), m_name(iconvName(codePage)) {
  const Known* page = codePage > 0 ? &known(m_name) : nullptr;
  m_ok = page && page->ok;
  if (!m_ok) {
    m_name = "ISO-8859-1";
    page = &known(m_name);
  }
  if (!page->byteChars.empty()) m_byteChars = &page->byteChars;
}

CodePage::~CodePage() {
  for (iconv_t cd : {m_toUtf8, m_fromUtf8, m_exactly}) {
    if (cd != iconv_t(-1)) iconv_close(cd);
  }
}

iconv_t CodePage::converter(iconv_t& cd, const char* to, const char* from) const {
  if (cd == iconv_t(-1)) cd = iconv_open(to, from);
  return cd;
}

QString CodePage::decode(const char* bytes, qsizetype length) const {
  if (length <= 0) return QString();
  if (m_byteChars) {
    QString text(length, Qt::Uninitialized);
    QChar* out = text.data();
    const char16_t* chars = m_byteChars->data();
    for (qsizetype i = 0; i < length; ++i) out[i] = QChar(chars[quint8(bytes[i])]);
    return text;
  }
  const iconv_t toUtf8 = converter(m_toUtf8, "UTF-8", m_name.constData());
  return QString::fromUtf8(convert(toUtf8, bytes, size_t(length), "\xEF\xBF\xBD", false));
}

void CodePage::appendUtf8(const char* bytes, qsizetype length, QByteArray& out) const {
  if (length <= 0) return;
  if (!m_byteChars) {
    out += decode(bytes, length).toUtf8();
    return;
  }
  const char16_t* chars = m_byteChars->data();
  const qsizetype start = out.size();
  out.resize(start + 3 * length);
  char* at = out.data() + start;
  for (qsizetype i = 0; i < length; ++i) {
    const char16_t c = chars[quint8(bytes[i])];
    if (c < 0x80) {
      *at++ = char(c);
    } else if (c < 0x800) {
      *at++ = char(0xC0 | (c >> 6));
      *at++ = char(0x80 | (c & 0x3F));
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // No character of a code page of single bytes is half of a pair.
      out.resize(start);
      out += decode(bytes, length).toUtf8();
      return;
    } else {
      *at++ = char(0xE0 | (c >> 12));
      *at++ = char(0x80 | ((c >> 6) & 0x3F));
      *at++ = char(0x80 | (c & 0x3F));
    }
  }
  out.resize(at - out.constData());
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
  const iconv_t exactly = converter(m_exactly, m_name.constData(), "UTF-8");
  iconv(exactly, nullptr, nullptr, nullptr, nullptr);
  // The whole text at once, as a long memo is, when the code page holds it.
  // U+FFFD is what decoding made of a byte the code page does not define.
  if (!text.contains(QChar::ReplacementCharacter)) {
    QByteArray utf8 = text.toUtf8();
    QByteArray whole(utf8.size() * 4 + 16, Qt::Uninitialized);
    char* input = utf8.data();
    size_t inLeft = size_t(utf8.size());
    char* output = whole.data();
    size_t outLeft = size_t(whole.size());
    if (iconv(exactly, &input, &inLeft, &output, &outLeft) != size_t(-1) && inLeft == 0) {
      whole.resize(output - whole.data());
      return whole;
    }
    iconv(exactly, nullptr, nullptr, nullptr, nullptr);
  }
  // Character by character, so the one the code page lacks can be named.
  QByteArray out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    const QByteArray utf8 = text.mid(i, length).toUtf8();
    char buffer[16];
    auto* input = const_cast<char*>(utf8.constData());
    size_t inLeft = size_t(utf8.size());
    char* output = buffer;
    size_t outLeft = sizeof buffer;
    if (text[i] == QChar::ReplacementCharacter ||
        iconv(exactly, &input, &inLeft, &output, &outLeft) == size_t(-1) || inLeft != 0) {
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
  const iconv_t fromUtf8 = converter(m_fromUtf8, (m_name + "//TRANSLIT").constData(), "UTF-8");
  return convert(fromUtf8, utf8.constData(), size_t(utf8.size()), "?", true);
}

}  // namespace host::paradox
