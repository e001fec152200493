#pragma once
// The application's title, made from the executable's path: it labels the taskbar
// button and captions the error box.
#include <functional>
#include <string>
#include <string_view>

namespace forms {

// Lower-cases text by the system's locale rules (CharLowerBuffW on Windows).
using LowerCase = std::function<std::u16string(std::u16string_view)>;

// The file name without its folder and without everything from its first ".", every
// character after the first lower-cased: C:\X\NOTICE.EXE gives "Notice", a.b.exe gives "a".
std::u16string applicationTitle(std::u16string_view executablePath, const LowerCase& lowerCase);

}  // namespace forms
