#pragma once

#include <QByteArray>
#include <optional>

namespace host::paradox {

// The text of a formatted memo as its blob holds it: a small header that
// gives the text's length, runs of formatting, the text (ending in a NUL),
// then the fonts and paragraph settings. Answers the text's bytes in the
// table's code page, the formatting dropped; nothing when the value does
// not have that shape.
std::optional<QByteArray> formattedMemoText(const QByteArray& value);

}  // namespace host::paradox
