#pragma once
// UTF-16 to UTF-8 for diagnostics and ASCII widening for texts built from numbers.
#include <string>
#include <string_view>

namespace forms {

// Lone surrogates become U+FFFD: the result is always valid UTF-8.
std::string toUtf8(std::u16string_view text);

// Widens text known to be ASCII (numbers, class names, identifiers).
std::u16string fromAscii(std::string_view ascii);

}  // namespace forms
