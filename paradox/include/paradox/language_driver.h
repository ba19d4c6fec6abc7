#pragma once

#include <QByteArray>
#include <QString>

namespace host::paradox {

struct Header;

// How a language driver orders text: by the bytes as stored, or by the
// dictionary of a language (an ICU locale) where case and accents weigh
// less than the letters.
struct SortOrder {
  const char* locale = nullptr;  // nullptr: byte order
  bool byBytes() const { return locale == nullptr; }
};

// One language driver of the public lists: the name a table's header
// carries after its field numbers ("ascii", "ANSII850", "BLROM800"), the
// byte at 0x29 every level's header keeps, the code page its text is in
// and the order its keys sort by.
struct LanguageDriver {
  const char* name;
  const char* description;  // as the lists name it ("Paradox 'intl'")
  quint8 sortByte;
  int codePage;
  SortOrder order;
};

// The driver a header names, case-blind; null for a name no list holds.
const LanguageDriver* languageDriverNamed(const QByteArray& name);
// The driver a header without a name means by its sort order byte, when
// every listed driver with that byte agrees on the code page (192 is
// "cyrr" alone); null otherwise.
const LanguageDriver* languageDriverOfSortByte(quint8 sortByte);
// The driver of a table: by its name when it has one, else by its byte.
const LanguageDriver* languageDriverOf(const QByteArray& name, quint8 sortByte);

// "Paradox 'intl' (intl): CP437, dictionary order"; for an unlisted name,
// the name and its byte.
QString describeLanguageDriver(const QByteArray& name, quint8 sortByte);

// The code page a table's text is read in when the user names none: the
// header's, else the one its language driver names, else CP437.
int defaultCodePage(const Header& header);

}  // namespace host::paradox
