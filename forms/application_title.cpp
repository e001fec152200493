#include "forms/application_title.h"

#include <windows.h>

#include "forms/os_error.h"
#include "forms/wide_text.h"
#include "portable/title_rule.h"

namespace forms {
namespace {

std::u16string executablePath() {
  // Long paths are kept whole: the buffer grows until the name fits.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) throwLastError(u"GetModuleFileName");
    if (length < path.size()) {
      path.resize(length);
      return fromWide(path);
    }
    path.resize(path.size() * 2);
  }
}

std::u16string systemLowerCase(std::u16string_view text) {
  std::u16string lower(text);
  if (!lower.empty()) {
    CharLowerBuffW(reinterpret_cast<wchar_t*>(lower.data()), static_cast<DWORD>(lower.size()));
  }
  return lower;
}

}  // namespace

std::u16string titleOfThisProgram() { return applicationTitle(executablePath(), systemLowerCase); }

}  // namespace forms
