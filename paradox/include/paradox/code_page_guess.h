#pragma once

#include <QByteArray>
#include <optional>

namespace host::paradox {

// The code page a table's text is in, judged from `text` (its field names
// and Alpha values, as stored) when the one it is read in, `current`, does
// not read as text there and another clearly does: ICU's charset detection
// for the code pages it knows (Windows', ISO 8859, KOI8-R, the East Asian
// ones), and for the DOS code pages, which it does not know, how well the
// text decodes into words of one script each. Nothing when `current` reads
// well, when nothing is clearly right, or when the text holds no byte past
// ASCII, where every code page reads alike.
std::optional<int> betterCodePage(const QByteArray& text, int current);

// How well `text` reads in `codePage`, from 0 to 1: the share of its
// characters past ASCII that stand in words of one script and a regular
// case. 1 for text of ASCII alone.
double readability(const QByteArray& text, int codePage);

}  // namespace host::paradox
