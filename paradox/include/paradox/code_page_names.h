#pragma once

#include <QString>
#include <optional>

namespace host::paradox {

// The code page a user names, case-blind, in the forms people know:
// "866", "cp866", "ibm866", "windows-1251", "win1251", "latin1" ...
// "latin9", "iso-8859-5", "koi8-r", "koi8-u", "mac", "roman8",
// "hp-roman8", or a language driver's name ("cyrr", "ANSII850"). Nothing
// for a name it does not know or a code page this machine cannot convert.
std::optional<int> codePageNamed(const QString& name);

// The forms codePageNamed() accepts, to list when it refuses one.
QString acceptedCodePageNames();

// How a code page is shown: "CP866", "HP Roman-8", "ISO-8859-5", "KOI8-R".
QString codePageLabel(int codePage);

}  // namespace host::paradox
