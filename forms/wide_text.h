#pragma once
// The program keeps its texts as UTF-16 (char16_t); the W functions of Windows take
// wchar_t, which is the same 16-bit unit there.
#include <string>
#include <string_view>

namespace forms {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wchar_t is UTF-16");

inline const wchar_t* wide(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

inline std::u16string fromWide(std::wstring_view text) {
  return std::u16string(text.begin(), text.end());
}

}  // namespace forms
