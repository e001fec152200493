#include "forms/os_error.h"

#include <string>

#include "forms/wide_text.h"
#include "portable/utf.h"

namespace forms {
namespace {

std::u16string describe(DWORD code, std::u16string_view operation) {
  // Appended piece by piece: GCC 12 warns falsely on chains of operator+ here.
  std::u16string text = u"Erreur système. Code : ";
  text.append(fromAscii(std::to_string(code))).append(u" (").append(operation).append(u")");
  wchar_t* systemText = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&systemText), 0, nullptr);
  if (length > 0 && systemText) {
    std::wstring_view view(systemText, length);
    while (!view.empty() && (view.back() == L'\n' || view.back() == L'\r')) view.remove_suffix(1);
    text.append(u"\n").append(fromWide(view));
  }
  if (systemText) LocalFree(systemText);
  return text;
}

}  // namespace

EOSError::EOSError(DWORD code, std::u16string_view operation)
    : Exception(describe(code, operation)) {}

void throwLastError(std::u16string_view operation) {
  const DWORD code = GetLastError();
  throw EOSError(code, operation);
}

}  // namespace forms
