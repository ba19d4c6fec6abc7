#include "paradox/src/key_order.h"

#include <unicode/ucol.h>

#include <QString>
#include <cstring>

#include "paradox/code_page.h"
#include "paradox/language_driver.h"
#include "paradox/paradox_format.h"
#include "paradox/paradox_writer.h"

namespace host::paradox {

namespace {

std::shared_ptr<UCollator> collatorFor(const char* locale, UColAttributeValue strength) {
  UErrorCode status = U_ZERO_ERROR;
  UCollator* collator = ucol_open(locale, &status);
  if (U_FAILURE(status)) {
    if (collator) ucol_close(collator);
    return nullptr;
  }
  ucol_setStrength(collator, strength);
  return std::shared_ptr<UCollator>(collator, &ucol_close);
}

// The text of a stored Alpha value: up to its first NUL.
QByteArray storedText(const QByteArray& key, int offset, int size) {
  const QByteArray part = key.mid(offset, size);
  const qsizetype end = part.indexOf('\0');
  return end < 0 ? part : part.left(end);
}

}  // namespace

KeyOrder::KeyOrder(Kind kind, QList<Part> parts, int codePage, const LanguageDriver* driver,
                   QByteArray driverName)
    : m_kind(kind),
      m_parts(std::move(parts)),
      m_codePage(codePage),
      m_driverName(std::move(driverName)) {
  if (m_kind != Kind::Collated) return;
  m_tertiary = collatorFor(driver->order.locale, UCOL_TERTIARY);
  m_primary = collatorFor(driver->order.locale, UCOL_PRIMARY);
  // Without ICU's data for the language the order is not known here.
  if (!m_tertiary || !m_primary) m_kind = Kind::Unknown;
}

KeyOrder KeyOrder::ofTable(const Header& h, int codePage) {
  QList<Part> parts;
  bool text = false;
  for (int i = 0, at = 0; i < h.keyFields && i < h.fields.size(); at += h.fields[i++].size) {
    parts << Part{at, h.fields[i].size, h.fields[i].type == kAlpha};
    text = text || h.fields[i].type == kAlpha;
  }
  const LanguageDriver* driver = languageDriverOf(h.sortOrderName, h.sortOrder);
  const QByteArray name = driver ? QByteArray(driver->name) : h.sortOrderName;
  if (!text || (driver && driver->order.byBytes()))
    return KeyOrder(Kind::Bytes, parts, codePage, driver, name);
  return KeyOrder(driver ? Kind::Collated : Kind::Unknown, parts, codePage, driver, name);
}

KeyOrder KeyOrder::ofFields(const TableDef& def, int keyFields, int codePage,
                            const QByteArray& driverName) {
  QList<Part> parts;
  bool text = false;
  int at = 0;
  for (int i = 0; i < keyFields && i < def.fields.size(); ++i) {
    // A NULL's stored bytes are as many as the field's.
    const auto stored = storedValue(def.fields[i], QVariant(), codePage);
    const int size = stored ? int(stored->size()) : 0;
    const bool isText = def.fields[i].type == FieldType::Alpha;
    parts << Part{at, size, isText};
    text = text || isText;
    at += size;
  }
  const LanguageDriver* driver = languageDriverNamed(driverName);
  if (!text || (driver && driver->order.byBytes()))
    return KeyOrder(Kind::Bytes, parts, codePage, driver, driverName);
  return KeyOrder(driver ? Kind::Collated : Kind::Unknown, parts, codePage, driver, driverName);
}

int KeyOrder::compareText(const QByteArray& a, const QByteArray& b, const Part& part,
                          const UCollator* collator) const {
  const CodePage& page = sharedCodePage(m_codePage);
  const QString left = page.decode(storedText(a, part.offset, part.size));
  const QString right = page.decode(storedText(b, part.offset, part.size));
  return ucol_strcoll(collator, reinterpret_cast<const UChar*>(left.utf16()), int32_t(left.size()),
                      reinterpret_cast<const UChar*>(right.utf16()), int32_t(right.size()));
}

int KeyOrder::compare(const QByteArray& a, const QByteArray& b) const {
  const int bytes = std::memcmp(a.constData(), b.constData(), size_t(qMin(a.size(), b.size())));
  if (m_kind != Kind::Collated || bytes == 0) return bytes;
  for (const Part& part : m_parts) {
    const int order = part.text ? compareText(a, b, part, m_tertiary.get())
                                : std::memcmp(a.constData() + part.offset,
                                              b.constData() + part.offset, size_t(part.size));
    if (order != 0) return order;
  }
  return bytes;
}

bool KeyOrder::surelyAfter(const QByteArray& a, const QByteArray& b) const {
  if (m_kind == Kind::Bytes)
    return std::memcmp(a.constData(), b.constData(), size_t(qMin(a.size(), b.size()))) > 0;
  for (const Part& part : m_parts) {
    int order = 0;
    if (!part.text) {
      order =
          std::memcmp(a.constData() + part.offset, b.constData() + part.offset, size_t(part.size));
    } else if (m_kind == Kind::Unknown) {
      return false;
    } else {
      order = compareText(a, b, part, m_primary.get());
      // Equal letters that differ in case or accents: their order is not sure.
      if (order == 0 && compareText(a, b, part, m_tertiary.get()) != 0) return false;
    }
    if (order != 0) return order > 0;
  }
  return false;
}

}  // namespace host::paradox
