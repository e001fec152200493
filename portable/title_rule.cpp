#include "portable/title_rule.h"

namespace forms {
namespace {
bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
}  // namespace

std::u16string applicationTitle(std::u16string_view executablePath, const LowerCase& lowerCase) {
  std::u16string_view name = executablePath;
  // Both separators: Windows accepts "/" in the paths a program may be started with.
  if (const auto slash = name.find_last_of(u"\\/"); slash != std::u16string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  name = name.substr(0, name.find(u'.'));
  if (name.empty()) return {};
  // The first character keeps its case, even when it needs two UTF-16 units.
  const std::size_t firstLength = name.size() > 1 && isHighSurrogate(name[0]) ? 2 : 1;
  return std::u16string(name.substr(0, firstLength)) + lowerCase(name.substr(firstLength));
}

}  // namespace forms
