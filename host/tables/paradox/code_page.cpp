#include "host/tables/paradox/code_page.h"

#include <cerrno>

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

}  // namespace

CodePage::CodePage(int codePage) : m_number(codePage) {
  const QByteArray name = "CP" + QByteArray::number(codePage);
  if (codePage > 0) {
    m_toUtf8 = iconv_open("UTF-8", name.constData());
    m_fromUtf8 = iconv_open((name + "//TRANSLIT").constData(), "UTF-8");
  }
  m_ok = m_toUtf8 != iconv_t(-1) && m_fromUtf8 != iconv_t(-1);
  if (!m_ok) {
    if (m_toUtf8 != iconv_t(-1)) iconv_close(m_toUtf8);
    if (m_fromUtf8 != iconv_t(-1)) iconv_close(m_fromUtf8);
    m_toUtf8 = iconv_open("UTF-8", "ISO-8859-1");
    m_fromUtf8 = iconv_open("ISO-8859-1//TRANSLIT", "UTF-8");
  }
}

CodePage::~CodePage() {
  if (m_toUtf8 != iconv_t(-1)) iconv_close(m_toUtf8);
  if (m_fromUtf8 != iconv_t(-1)) iconv_close(m_fromUtf8);
}

QString CodePage::decode(const char* bytes, qsizetype length) const {
  if (length <= 0) return QString();
  return QString::fromUtf8(convert(m_toUtf8, bytes, size_t(length), "\xEF\xBF\xBD", false));
}

QByteArray CodePage::encode(const QString& text) const {
  const QByteArray utf8 = text.toUtf8();
  if (utf8.isEmpty()) return QByteArray();
  return convert(m_fromUtf8, utf8.constData(), size_t(utf8.size()), "?", true);
}

}  // namespace host::paradox
