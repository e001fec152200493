#include "portable/error_text.h"

#include "portable/utf.h"

namespace forms {

std::u16string withFullStop(std::u16string_view message) {
  std::u16string text(message);
  if (!text.empty() && text.back() > u'.') text += u'.';
  return text;
}

std::u16string lastChanceText(std::string_view className, std::u16string_view moduleName,
                              std::uintptr_t offset, std::u16string_view message) {
  constexpr char16_t digits[] = u"0123456789ABCDEF";
  std::u16string address(sizeof(std::uintptr_t) * 2, u'0');
  for (auto it = address.rbegin(); it != address.rend(); ++it, offset >>= 4) {
    *it = digits[offset & 0xF];
  }
  std::u16string text = u"Exception " + fromAscii(className) + u" dans le module " +
                        std::u16string(moduleName) + u" à " + address + u".\n" +
                        std::u16string(message);
  if (!message.empty() && message.back() != u'.') text += u'.';
  return text;
}

}  // namespace forms
