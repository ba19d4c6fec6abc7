#pragma once

#include <QString>
#include <optional>

#include "paradox/status.h"

namespace host::paradox {

// A Paradox picture: # a digit, ? a letter, & a letter made upper case, ~ a
// letter made lower case, @ any character, ! any character made upper case,
// ;x the character x itself, *x any number of x, *3x exactly three, [..] an
// optional part, {..,..} one of its parts (commas part the alternatives in
// either bracket and at the outermost level); any other character stands for
// itself.
//
// Answers `value` as the picture makes it: case converted where the picture
// says so, a constant the value leaves out filled in (as typing into the
// field would: "4085551234" in "(###)###-####" is "(408)555-1234"), a
// constant typed in another case given the picture's; nullopt when the value
// does not fit. Invalid when the picture itself cannot be read (a bracket
// left open, a * or ; with nothing after it). Time is bounded whatever the
// picture: a match that needs too many steps is Invalid too.
Result<std::optional<QString>> applyPicture(const QString& picture, const QString& value);

}  // namespace host::paradox
