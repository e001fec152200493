#pragma once
// The texts of the two error boxes: the standard one shown for an error raised by an
// event handler, and the last-chance one shown before the program gives up.
#include <cstdint>
#include <string>
#include <string_view>

namespace forms {

// The standard box ends a message with a full stop unless its last character already
// is punctuation at or below "." in code order (space, "!", ")", ",", "." and the like).
std::u16string withFullStop(std::u16string_view message);

// "Exception <class> dans le module <module> à <address>.\n<message>" with a "." after
// the message unless it is empty or already ends in one. The address is the offset into
// the module, in upper-case hexadecimal, as wide as a pointer.
std::u16string lastChanceText(std::string_view className, std::u16string_view moduleName,
                              std::uintptr_t offset, std::u16string_view message);

inline constexpr std::u16string_view lastChanceCaption = u"Erreur de l'application";

}  // namespace forms
